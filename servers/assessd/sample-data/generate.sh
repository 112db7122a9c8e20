#!/usr/bin/env bash
# Rewrites the synthetic sample price files next to this script. Deterministic: the same
# seeds give byte-identical files on every machine, so the files can be checked in.
set -euo pipefail
cd "$(dirname "$0")"

# generate <code> <first closing> <seed>: 250 weekdays from 2023-01-02, a random walk with a
# slight upward drift, moves capped at 9.95 % a day.
generate() {
    awk -v code="$1" -v price="$2" -v seed="$3" -v days=250 '
    function uniform() {
        seed = (seed * 16807) % 2147483647
        return seed / 2147483647
    }
    function gaussian(   sum, i) {
        sum = 0
        for (i = 0; i < 12; i++) sum += uniform()
        return sum - 6
    }
    function cents(value) { return sprintf("%.2f", value) + 0 }
    function civil(z,   era, doe, yoe, y, doy, mp, d, m) {
        z += 719468
        era = int((z >= 0 ? z : z - 146096) / 146097)
        doe = z - era * 146097
        yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
        y = yoe + era * 400
        doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
        mp = int((5 * doy + 2) / 153)
        d = doy - int((153 * mp + 2) / 5) + 1
        m = mp < 10 ? mp + 3 : mp - 9
        if (m <= 2) y++
        return sprintf("%04d-%02d-%02d", y, m, d)
    }
    BEGIN {
        print "date,open,high,low,close,volume"
        day = 19359
        for (written = 0; written < days; day++) {
            weekday = (day + 4) % 7
            if (weekday == 0 || weekday == 6) continue
            move = 0.0004 + 0.016 * gaussian()
            if (move > 0.0995) move = 0.0995
            if (move < -0.0995) move = -0.0995
            opening = cents(price * (1 + 0.004 * gaussian()))
            closing = cents(price * (1 + move))
            high = cents((opening > closing ? opening : closing) * (1 + 0.004 * uniform()))
            low = cents((opening < closing ? opening : closing) * (1 - 0.004 * uniform()))
            volume = int(20000 + 80000 * uniform()) * 100
            printf "%s,%.2f,%.2f,%.2f,%.2f,%d\n", civil(day), opening, high, low, closing, volume
            price = closing
            written++
        }
    }' >"$1.csv"
}

generate 603183 10.85 11
generate 600000 7.42 23
generate 000001 11.30 37
generate 000858 152.60 41
generate 300750 198.40 53
generate 600519 1688.00 83
