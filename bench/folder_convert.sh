#!/usr/bin/env bash
# The folder conversion against its anchor, in the same run: a folder of
# 1,000 real-looking files (about 200 MB: Chinese lines of ~30 bytes, LF
# and CR LF, GBK, UTF-8 with and without its mark, UTF-16 of both byte
# orders, ASCII, sizes from 1 KB to 1.5 MB) converted to GBK by
#   iconv:   file by file, into a temporary file renamed over it (the
#            anchor; told each file's encoding, which iconv cannot find)
#   wexlor --convert=gbk            (the same folder, fresh)
#   wexlor --convert=gbk --dry-run
# Prints the times and the ratios; the page cache is warm for each.
# Usage: bench/folder_convert.sh WEXLOR [FOLDER]
set -euo pipefail
wexlor=$1
work=${2:-$(mktemp -d)}
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/original"

python3 - "$work/original" <<'PY'
import os, random, sys
random.seed(936)
folder = sys.argv[1]
# Common characters of GB2312's first level (all in GBK).
chars = [bytes([lead, trail]).decode('gbk') for lead in range(0xB0, 0xD8) for trail in range(0xA1, 0xFF)
         if not (lead == 0xD7 and trail > 0xF9)]
punct = '，。、；：？！'
kinds = ['utf-8'] * 40 + ['gbk'] * 30 + ['utf-8-sig'] * 10 + ['utf-16le'] * 10 + ['utf-16be'] * 5 + ['ascii'] * 5
total = 0
names = []
for i in range(1000):
    kind = kinds[i % len(kinds)]
    size = int(1024 * (1500 ** random.random()))  # 1 KB .. 1.5 MB, log-uniform
    crlf = i % 2 == 0
    lines = []
    length = 0
    while length < size:
        if kind == 'ascii':
            line = ''.join(random.choice('abcdefghijklmnopqrstuvwxyz ') for _ in range(30))
        else:
            line = ''.join(random.choice(chars) for _ in range(9)) + random.choice(punct) + 'ab12'
        lines.append(line)
        length += 30
    text = ('\r\n' if crlf else '\n').join(lines) + ('\r\n' if crlf else '\n')
    sub = os.path.join(folder, 'part%02d' % (i % 20))
    os.makedirs(sub, exist_ok=True)
    path = os.path.join(sub, 'file%04d.txt' % i)
    if kind == 'utf-16le':
        data = b'\xff\xfe' + text.encode('utf-16-le')
    elif kind == 'utf-16be':
        data = b'\xfe\xff' + text.encode('utf-16-be')
    else:
        data = text.encode(kind)
    with open(path, 'wb') as f:
        f.write(data)
    total += len(data)
    names.append((path, {'utf-8': 'UTF-8', 'gbk': 'GBK', 'utf-8-sig': 'UTF-8', 'utf-16le': 'UTF-16',
                         'utf-16be': 'UTF-16', 'ascii': 'ASCII'}[kind]))
with open(os.path.join(folder, '..', 'encodings'), 'w') as f:
    for path, encoding in names:
        f.write(encoding + '\t' + os.path.relpath(path, folder) + '\n')
print('%d files, %.0f MB' % (len(names), total / 1e6))
PY

now() { date +%s.%N; }
fresh() { rm -rf "$work/$1"; cp -a "$work/original" "$work/$1"; cat "$work/$1"/*/* >/dev/null; }

fresh anchor
start=$(now)
while IFS=$'\t' read -r encoding name; do
    file="$work/anchor/$name"
    iconv -c -f "$encoding" -t GBK "$file" >"$file.tmp" && mv "$file.tmp" "$file"
done <"$work/encodings"
anchor=$(echo "$(now) - $start" | bc)

fresh dry
start=$(now)
"$wexlor" --convert=gbk --dry-run "$work/dry" >/dev/null || true
dry=$(echo "$(now) - $start" | bc)

fresh converted
start=$(now)
"$wexlor" --convert=gbk "$work/converted" >"$work/converted.log" || true
converted=$(echo "$(now) - $start" | bc)
tail -1 "$work/converted.log"

# Both give the same bytes where iconv had nothing to drop.
if ! diff -rq "$work/anchor" "$work/converted" >/dev/null; then
    echo "the conversion differs from iconv's:"; diff -rq "$work/anchor" "$work/converted" | head -5
fi
printf 'iconv file by file %6.2f s\n' "$anchor"
printf 'wexlor --convert   %6.2f s  %.2fx iconv (goal <= 1)\n' "$converted" "$(echo "$converted / $anchor" | bc -l)"
printf 'wexlor --dry-run   %6.2f s  %.2fx the conversion (goal <= 0.5)\n' "$dry" "$(echo "$dry / $converted" | bc -l)"
