# Makes a folder of .csv input workbooks with N samples from the run files of
# the example (VELTRASOM_*.csv, as `--prepare` or a kept run leaves them):
#   python3 bench/widen_example.py FOLDER_OF_RUN_FILES OUT_FOLDER N [SIMULATIONS]
import csv, sys, os, io
src = sys.argv[1]; dst = sys.argv[2]; n = int(sys.argv[3]); sims = sys.argv[4] if len(sys.argv) > 4 else "200"
os.makedirs(dst, exist_ok=True)
def rd(f): return list(csv.reader(open(os.path.join(src, f), newline='')))
def wr(f, rows): csv.writer(open(os.path.join(dst, f), 'w', newline=''), lineterminator='\n').writerows(rows)
def widen(rows, corner_rows=1):
    out = []
    for r in rows:
        if not r or not r[0] and len(r) < 2: out.append(r); continue
        vals = r[1:25]
        new = [r[0]]
        for i in range(n):
            v = vals[i % 24] if i % 24 < len(vals) else ''
            new.append(v)
        out.append(new)
    return out
obs = rd('VELTRASOM_OBS.csv')
obs = widen(obs)
obs[0] = [obs[0][0]] + [f"{obs[0][1 + (i % 24)]} {i // 24}" for i in range(n)]
wr('obs.csv', obs)
e1 = rd('VELTRASOM_EONE.csv')
if e1[0][0].strip() == '1':
    e1w = widen(e1); e1w[0] = [e1[0][0]] + obs[0][1:]
    wr('e1.csv', e1w)
else:
    wr('e1.csv', e1)
e0 = rd('VELTRASOM_EZERO.csv')
if e0[0][0].strip() == '1':
    e0w = widen(e0); e0w[0] = [e0[0][0]] + obs[0][1:]
    wr('e0.csv', e0w)
else:
    wr('e0.csv', e0)
ms = rd('VELTRASOM_METSPEC.csv')
for r in ms:
    if r and r[0].startswith('Number of simulations'): r[1] = sims
wr('metspec.csv', ms)
wr('corr.csv', rd('VELTRASOM_CORR.csv'))
