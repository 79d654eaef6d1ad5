"""floormodel's answers.json, as the numbers of a study's table.

The bending frequencies are the columns f1_Hz ... f10_Hz, as the eigen report's are; each
source's single numbers keep the file's key paths (sources[0].L_iFmaxAW_dB,
sources[0].LFmax_mean_dB[2], sources[0].without_screed.R_max).
"""

import json

__all__ = ["read_answers", "answer_numbers", "FREQUENCIES"]

FREQUENCIES = 10
SINGLE = ("L_iFmaxAW_dB", "R_max", "VDV_max_ms175", "MTVV_max_ms2", "PWL_overall_dB")
BANDS = ("LFmax_mean_dB", "PWL_dB")


def read_answers(path):
    """The numbers of an answers.json, as {name: number or None}."""
    with open(path, encoding="utf-8") as handle:
        return answer_numbers(json.load(handle))


def answer_numbers(answers):
    numbers = {}
    frequencies = answers.get("frequencies_Hz") or []
    if frequencies:
        for number in range(1, FREQUENCIES + 1):
            numbers["f%d_Hz" % number] = (frequencies[number - 1]
                                          if number <= len(frequencies) else None)
    for index, source in enumerate(answers.get("sources", [])):
        for prefix, entry in (("sources[%d]" % index, source),
                              ("sources[%d].without_screed" % index,
                               source.get("without_screed"))):
            if not entry:
                continue
            for key in SINGLE:
                if key in entry:
                    numbers["%s.%s" % (prefix, key)] = entry[key]
            for key in BANDS:
                for band, value in enumerate(entry.get(key) or []):
                    numbers["%s.%s[%d]" % (prefix, key, band)] = value
    return numbers
