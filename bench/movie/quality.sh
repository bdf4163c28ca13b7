# Picture quality of an encoded movie against its lossless source, for the movie benches (sourced).
#
#   pictureQuality MOVIE SOURCE CPUS     prints "SSIM PSNR" (PSNR in dB, "inf" for equal pictures)
#
# The pictures are paired by their place in time at 30 a second, not by their time stamps as they are: a source
# in a millisecond time base stamps its third picture 0.067 s where the encoded movie says 0.0667, and a pairing
# that takes the latest source picture at or before each movie picture then compares a third of the pictures with
# the one before them (a scrolling page read 25 dB where it is 43). Each stream's time starts at its first picture
# (the take's writer stamps its first picture when it came, 21 ms after the movie's start in the bench) and is
# brought to a time base of 1/30 s, each stamp rounded to the nearest picture, so a picture the writer left out
# leaves a gap and does not shift the rest.
pictureQuality() { # MOVIE SOURCE CPUS
    local measured
    measured=$(taskset -c "$3" ffmpeg -nostdin -hide_banner -i "$1" -i "$2" \
        -lavfi "[0:v]setpts=PTS-STARTPTS,settb=1/30[m];[1:v]setpts=PTS-STARTPTS,settb=1/30[s];[m]split[a][b];[s]split[c][d];[a][c]ssim;[b][d]psnr" -f null - 2>&1)
    printf "%s %s\n" "$(sed -nE 's/.*SSIM.* All:([0-9.]+).*/\1/p' <<<"$measured")" \
        "$(sed -nE 's/.*PSNR.* average:([0-9.inf]+).*/\1/p' <<<"$measured")"
}
