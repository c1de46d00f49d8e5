# Sourced by the scripts that need a layer in another projection than its algorithm's:
# utm56_alg writes to $2 the algorithm $1 (the g_kestrum test data's utm55.alg) turned into
# UTM 56, its corners 1 km around the dataset's place (500400 E, 5999800 N in UTM 55).
utm56_alg() {
    local e n
    read -r e n _ < <(echo "500400 5999800" | cs2cs -f %.3f EPSG:32655 EPSG:32656)
    sed -e 's/NUTM55/NUTM56/' -e "s/Eastings\t= 500000/Eastings\t= $(echo "$e - 1000" | bc)/" \
        -e "s/Northings\t= 6000000/Northings\t= $(echo "$n + 1000" | bc)/" \
        -e "s/Eastings\t= 500800/Eastings\t= $(echo "$e + 1000" | bc)/" \
        -e "s/Northings\t= 5999600/Northings\t= $(echo "$n - 1000" | bc)/" "$1" >"$2"
}
