# Draws the Zenlora logos: a rounded tile with a geometric Z, and the wordmark as outlines
# (Poppins SemiBold) so that the pictures look the same whatever fonts the machine has.
# Not part of the build: run it by hand after changing the drawing (needs python3-fonttools
# and rsvg-convert from librsvg2-bin), then commit the SVG and PNG files it writes.
from fontTools.ttLib import TTFont
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
import os, subprocess

FONT = os.path.join(os.path.dirname(__file__), '../../../node_modules/@fontsource/poppins/files/poppins-latin-600-normal.woff')
OUT = os.path.dirname(os.path.abspath(__file__)) + '/..'

PRIMARY, SECONDARY, DARK, WHITE, TINT = '#0012BF', '#4D44B5', '#131129', '#FFFFFF', '#E0E3FF'

def wordmark(text, x, baseline, size, spacing=0.0):
    f = TTFont(FONT)
    gs, cmap, hmtx = f.getGlyphSet(), f.getBestCmap(), f['hmtx']
    s = size / f['head'].unitsPerEm
    pen = SVGPathPen(gs, ntos=lambda v: ('%.2f' % v).rstrip('0').rstrip('.'))
    for ch in text:
        g = cmap[ord(ch)]
        gs[g].draw(TransformPen(pen, (s, 0, 0, -s, x, baseline)))
        x += hmtx[g][0] * s + spacing
    return pen.getCommands(), x

def tile(x, y, fill, ink, accent, gradient=None):
    # 48 x 48 tile; the Z's top bar and foot are solid, the diagonal a touch lighter for depth.
    bg = f'url(#{gradient})' if gradient else fill
    return (f'<rect x="{x}" y="{y}" width="48" height="48" rx="12" fill="{bg}"/>'
            f'<path d="M{x+15} {y+15}H{x+33}L{x+15} {y+33}H{x+33}" fill="none" stroke="{ink}" '
            f'stroke-width="5.5" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<circle cx="{x+38.5}" cy="{y+9.5}" r="2.6" fill="{accent}"/>')

GRAD = (f'<defs><linearGradient id="zg" x1="0" y1="0" x2="1" y2="1">'
        f'<stop offset="0" stop-color="{PRIMARY}"/><stop offset="1" stop-color="{SECONDARY}"/>'
        f'</linearGradient></defs>')

def logo(name, tile_svg, text_fill, defs=''):
    d, end = wordmark('Zenlora', 60, 36, 33, 0.2)
    w = int(end + 2.5)
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="48" viewBox="0 0 {w} 48" '
           f'role="img" aria-label="Zenlora">{defs}{tile_svg}<path d="{d}" fill="{text_fill}"/></svg>\n')
    open(f'{OUT}/{name}', 'w').write(svg)

logo('logo-light.svg', tile(0, 0, PRIMARY, WHITE, TINT, 'zg'), DARK, GRAD)
logo('logo-dark.svg', tile(0, 0, WHITE, PRIMARY, SECONDARY), WHITE)
logo('logo-loading.svg', tile(0, 0, PRIMARY, WHITE, TINT, 'zg'), PRIMARY, GRAD)
open(f'{OUT}/brand/icon.svg', 'w').write(
    f'<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">{GRAD}'
    f'{tile(0, 0, PRIMARY, WHITE, TINT, "zg")}</svg>\n')

# The favicon (copied to the dist root as /favicon.png) and a 256 px icon for packaging.
for size, path in ((128, f'{OUT}/public/favicon.png'), (256, f'{OUT}/brand/zenlora-256.png')):
    subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), f'{OUT}/brand/icon.svg', '-o', path], check=True)
