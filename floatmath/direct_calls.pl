#!/usr/bin/env perl
# Fails (exit 1) on any transcendental function called in program code other than through
# floatmath.hpp: std::sin, ::sinf, an unqualified pow ... in the components' sources.  Tests,
# benchmarks, fuzz targets, the companion tools and floatmath itself are not program code.
#
#   direct_calls.pl SOURCE_DIR
use strict;
use warnings;
use File::Find;

my $top = shift @ARGV or die "usage: $0 SOURCE_DIR\n";
my $names = join '|', qw(sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh
                         exp exp2 exp10 expm1 log log10 log2 log1p logb pow hypot cbrt
                         erf erfc tgamma lgamma sincos);
my @found;
find({ no_chdir => 1, wanted => sub {
  return if $File::Find::name eq $top;
  my $rel = substr($File::Find::name, length($top) + 1);
  if (-d $_) {
    $File::Find::prune = 1
      if $rel =~ m{^(build[^/]*|scratch|bench|tools|fuzz|floatmath|examples|golden|\.[^/]*)$} || $rel =~ m{(^|/)tests$};
    return;
  }
  return unless $rel =~ /\.(cpp|hpp|h|cc)$/;
  return if $rel =~ m{(^|/)(test_[^/]*|[^/]*_test\.[a-z]+)$};
  open my $fh, '<', $_ or die "$rel: $!\n";
  my $text = do { local $/; <$fh> };
  close $fh;
  # Blank out comments and literals, keeping the line breaks so line numbers stay right.
  $text =~ s{(//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')}{my $m = $1; $m =~ s/[^\n]/ /g; $m}gse;
  my @lines = split /\n/, $text, -1;
  for my $i (0 .. $#lines) {
    while ($lines[$i] =~ /((?:\b\w+)?::)?\s*\b(($names)[fl]?)\s*\(/g) {
      my ($prefix, $called, $name) = ($1 // '', $2, $3);
      next if $prefix eq 'floatmath::';
      next if $prefix ne '' && $prefix ne 'std::' && $prefix ne '::';
      my $before = substr($lines[$i], 0, $-[2]);
      if ($prefix eq '') {
        # a member function (w.cos, p->cos) is no libm call, nor a declaration (float cos(...))
        next if $before =~ /(\.|->)\s*$/;
        next if $before =~ /\b(\w+)\s+$/ && $1 !~ /^(return|case|throw|co_return|co_yield|else|do)$/;
      }
      push @found, "$rel:" . ($i + 1) . ": $prefix$called called directly; use floatmath::$name (floatmath.hpp)";
    }
  }
}, preprocess => sub { sort @_ } }, $top);
print "$_\n" for @found;
exit(@found ? 1 : 0);
