# Shell helpers shared by the benchmark scripts (sourced, never run).

# Runs the command with its standard output to file $1; prints the seconds it took.
seconds_of() {
  local into=$1 start end
  shift
  start=$(date +%s.%N)
  "$@" >"$into"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# The median of the numbers on standard input, one per line.
median_of() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
