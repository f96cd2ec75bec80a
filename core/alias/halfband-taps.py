#!/usr/bin/env python3
# The halfband stages' taps (Halfband.cpp), as they were designed: a Kaiser-windowed sinc of
# 4M + 3 taps, every other side tap zero, the side taps scaled so that the gain at 0 Hz is exactly
# 1; prints, for each "M,BETA,PASS,STOP" (PASS and STOP as fractions of the stage's higher rate),
# the worst pass-band deviation, the stop band's level and the taps g_0 .. g_M. The stages use
#   core/alias/halfband-taps.py 18,9,0.2083,0.2917 7,9,0.104,0.375 4,9,0.052,0.4375
# (pass band to 20 kHz at 48 kHz; stop bands wherever a fold would land in the audible band).
import math
def i0(x):
    s=1.0; t=1.0; k=1
    while True:
        t*= (x/2/k)**2; s+=t; k+=1
        if t<1e-20*s: return s
def halfband(m, beta):
    L=4*m+3; c=2*m+1
    h=[0.0]*L
    for n in range(L):
        d=n-c
        if d==0: h[n]=0.5; continue
        if d%2==0: continue
        w=i0(beta*math.sqrt(1-(d/c)**2))/i0(beta)
        h[n]=math.sin(math.pi*d/2)/(math.pi*d)*w
    # normalise side taps so DC gain is exactly 1
    s=sum(h)-0.5
    g=[h[c+2*i+1] for i in range(m+1)]
    g=[x*0.5/s for x in g]
    return g
def resp(g,f):  # f normalised to the stage's high rate (0..0.5)
    r=0.5
    for i,x in enumerate(g):
        r+=2*x*math.cos(2*math.pi*f*(2*i+1))
    return r
import sys
for m,beta,fp,fs in [(int(a),float(b),float(c),float(d)) for a,b,c,d in [x.split(',') for x in sys.argv[1:]]]:
    g=halfband(m,beta)
    pb=max(abs(20*math.log10(abs(resp(g,f*fp/200)))) for f in range(201))
    sb=max(20*math.log10(abs(resp(g,fs+(0.5-fs)*f/200))+1e-30) for f in range(201))
    print(m, beta, "taps",4*m+3,"passband dev %.5f dB"%pb,"stop %.1f dB"%sb)
    print(",\n".join("%.17g"%x for x in g))
