# The benchmark's awk baseline: what a one-line script does to turn the atom
# lines of a .hin file into deck lines (symbol and x, y, z with "%12.7f").
#   atom 1 - C ** - 0 -0.9015849 3.283639 -0.06027299 4 2 s 14 s 25 s 26 s
$1 == "atom" { printf " %-3s   %12.7f%12.7f%12.7f\r\n", $4, $8, $9, $10 }
