# Frame time against triangle count; bench/run.sh sets `data` and `output`.
set terminal pngcairo size 800,520 font ",11"
set output output
set logscale xy
set grid
set key top left
set xlabel "triangles in the mesh"
set ylabel "OnFrame, ms (CPU)"
set title "Morvane's CPU frame, 720 x 480 canvas"
set format x "%.0s%c"
plot data using 1:3 with linespoints lw 2 pt 7 title "OnFrame", \
     data using 1:4 with points pt 5 ps 1.3 title "hand-written renderer", \
     data using 1:5 with lines dt 2 title "n log n (drawn triangles)"
