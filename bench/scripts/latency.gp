# The latency plot of docs/performance.md: p50 and p99 of the end-to-end send, to the hidden
# (headless) window, to the window shown on a display and with a monitor watching, beside the
# bare floors they are judged against. Input: `data` (label p50 p99, one row per bar pair, in
# us), output: `png`. Both are given with -e by bench/run.sh.
set terminal pngcairo size 1100,480 font "DejaVu Sans,10"
set output png
set title "Round-trip latency: end to end (hidden, shown, watched by a monitor) against the floors (lower is better)"
set ylabel "microseconds"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key top left
set grid ytics
set yrange [0:*]
set xtics noenhanced
plot data using 2:xtic(1) title "p50" lc rgb "#3b6ea8", \
     ''   using 3 title "p99" lc rgb "#d08a2e"
