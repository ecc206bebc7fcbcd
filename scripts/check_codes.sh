#!/usr/bin/env bash
# Fails when a catalogue error code is written as a number outside the
# tables that name it, or an acquisition, AFM, SPM scan or LMC sub-mode field
# is compared with a number or switched on with number case labels
# (acq::kForceCurve, afm::kContact, spmscan::kSkpm, acq::lmc::kForceCurve
# name them; 0, no mode, may stay). Every code the system reports or compares is spelled
# by its name (err::kNoImages, err::DriverStatus(status)); the numbers stand
# only beside their texts in the table headers listed below. Comments may
# quote numbers, and a line that uses such a number as plain data says so
# with the comment "not an error code" (for a field named like a mode that holds
# another kind of mode, on the comparison's or the switch's line: "not an
# acquisition mode"). Prints each finding as file:line and exits 1 on any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The headers that define the codes and may hold their numbers.
tables=(
  base/error_codes.h
  scan/hardware/driver_status_texts.h
  base/acquisition_modes.h
  base/afm_modes.h
)

# Every defined code: the catalogue rows X(name, 0x8001, ...), the host's
# codes and the driver statuses.
codes=$(perl -ne 'print "$1\n" while /(?:X\(\w+,\s*|=\s*|\{)(0x[0-9A-Fa-f]{4})\b/g' "${tables[@]}" |
        sort -u | tr '\n' ' ')

mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v -x -F -f <(printf '%s\n' "${tables[@]}"))

CODES="$codes" perl -e '
  my %code = map { (hex($_) => 1) } split " ", $ENV{CODES};
  my $found = 0;
  for my $file (@ARGV) {
    open(my $fh, "<", $file) or die "$file: $!";
    my $in_block = 0;
    my $depth = 0;
    my @switches;  # brace depths of the open switches on a mode field
    while (my $line = <$fh>) {
      # Leave out comments and the insides of string literals.
      next if $line =~ m{//.*not an error code};
      my $mode_ok = $line =~ m{//.*not an acquisition mode};
      my $text = $line;
      if ($in_block) {
        if ($text =~ s{^.*?\*/}{}) { $in_block = 0 } else { next }
      }
      $text =~ s{"(?:[^"\\]|\\.)*"}{""}g;
      $text =~ s{/\*.*?\*/}{}g;
      $text =~ s{//.*}{};
      if ($text =~ s{/\*.*}{}) { $in_block = 1 }
      my @hits;
      while ($text =~ /\b0[xX]([0-9A-Fa-f]+)[uUlL]*\b/g) {
        push @hits, "0x$1" if $code{hex($1)};
      }
      push @hits, "ReportError($1)" if $text =~ /\bReportError\(\s*([1-9][0-9]*)\s*[,)]/;
      # A mode field (the mode of a record, acqMode, SPSAcqMode, mappingMode,
      # afmMode, the SPM scan mode word, the LMC sub-mode, or a variable named
      # for one of them) beside a comparison and a number other than 0.
      my $field = qr{(?:(?:->|\.)mode\b|\b(?:acqMode|SPSAcqMode|mappingMode|afmMode|AFMMode|acq_mode|curve_mode|mapping_mode|live_mode|scanModeWord|spmScanMode|spm_scan_mode|g_spm_scan_mode|lmSubMode)\b|\b(?:AcqMode|stm_getSPMScanMode)\(\))};
      my $cmp = qr{(?:==|!=|<=|>=|<|>)};
      my $num = qr{(?:0[xX][0-9A-Fa-f]+|[1-9][0-9]*)\b(?!\.)};
      if (!$mode_ok && ($text =~ /$field\s*$cmp\s*($num)/ || $text =~ /(?<![\w.])($num)\s*$cmp\s*[\w.>-]*$field/)) {
        push @hits, "mode $1";
      }
      # A case label of a number directly inside a switch on a mode field.
      if (@switches && $depth == $switches[-1] + 1 && $text =~ /\bcase\s+($num)\s*:/) {
        push @hits, "mode $1";
      }
      push @switches, $depth if !$mode_ok && $text =~ /\bswitch\s*\(\s*(?:[^)]*$field|mode)\s*\)/;
      for my $c ($text =~ /[{}]/g) {
        if ($c eq "{") { ++$depth; next }
        --$depth;
        pop @switches while @switches && $depth <= $switches[-1];
      }
      for my $hit (@hits) {
        my $what = $hit =~ /^mode / ? "$hit compared as a number" : "error code $hit written as a number";
        print "$file:$.: $what\n";
        $found = 1;
      }
    }
    close $fh;
  }
  exit $found;
' "${files[@]}"
