// The Skia side of the benchmarks (bench/skia_peer.h): Skia's CPU raster backend through npm's
// @napi-rs/canvas, driven line by line over stdin/stdout by the C++ benchmark, which measures its
// own road in between. The canvas records drawing calls and plays them back at the next pixel read,
// so a draw is timed in two parts: the calls (recording) and a 1-pixel getImageData (the playback,
// where Skia rasterizes and blends).
//
// argv[2] is the scene file the C++ side wrote: "size <w> <h>", then "scene <name>" starts a scene,
// then one command per line: "rule nonzero|evenodd", "pen <width> <butt|round|square>
// <miter|round|bevel>", "colour <r> <g> <b> <a>" (straight 0..255), "path <M x y | L x y | Q cx cy
// x y | C c1x c1y c2x c2y x y | E cx cy rx ry | Z>..." (E adds a full ellipse), "fill", "stroke";
// for the drawing surface's scenes also "clear <r> <g> <b> <a>" (the whole canvas set to the
// colour), "linear <x0> <y0> <x1> <y1> <offset r g b a>..." and "radial <x0> <y0> <r0> <x1> <y1>
// <r1> <offset r g b a>..." (the paint of the next fills and strokes, until "colour"), "shadow <dx>
// <dy> <blur> <r> <g> <b> <a>" (a blur of 0 and alpha 0 turn it off), "font <size> <file>" (the
// font file registered with the canvas), "text <x> <y> <string>" (the string filled with its
// baseline's left end at x, y), "clip" (the last path clips what follows, by the rule) and "unclip"
// (the clip taken away). Requests on stdin: "draw <scene>" answers "<call ms> <playback
// ms>"; "picture <scene> <file>" draws the scene once on white into a fresh canvas and writes its
// R,G,B,A bytes to the file, answering "ok". The first line written is "ready <w> <h>" or "error
// <reason>".
'use strict';
const fs = require('fs');
const readline = require('readline');

let canvasModule;
try {
    canvasModule = require('@napi-rs/canvas');
} catch (e) {
    process.stdout.write('error @napi-rs/canvas cannot be loaded: ' + String(e.message).split('\n')[0] + '\n');
    process.exit(0);
}

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
const size = lines[0].split(' ').slice(1).map(Number);  // "size <w> <h>"
const scenes = new Map();
const fonts = new Map(); // font file -> family name given to it
let current = null;
for (const line of lines.slice(1)) {
    if (!line) continue;
    const sp = line.indexOf(' ');
    const word = sp < 0 ? line : line.slice(0, sp);
    const rest = sp < 0 ? '' : line.slice(sp + 1);
    if (word === 'scene') {
        current = [];
        scenes.set(rest, current);
    } else if (word === 'path') {
        const t = rest.split(' ');
        const ops = [];
        for (let i = 0; i < t.length;) {
            const op = t[i++];
            const n = {M: 2, L: 2, Q: 4, C: 6, E: 4, Z: 0}[op];
            ops.push(op, t.slice(i, i + n).map(Number));
            i += n;
        }
        current.push(['path', ops]);
    } else if (word === 'colour') {
        const c = rest.split(' ').map(Number);
        current.push(['colour', `rgba(${c[0]},${c[1]},${c[2]},${c[3] / 255})`]);
    } else if (word === 'linear' || word === 'radial') {
        const v = rest.split(' ').map(Number);
        const n = word === 'linear' ? 4 : 6;
        const stops = [];
        for (let i = n; i + 5 <= v.length; i += 5) {
            stops.push([ v[i], `rgba(${v[i + 1]},${v[i + 2]},${v[i + 3]},${v[i + 4] / 255})` ]);
        }
        current.push([ word, v.slice(0, n), stops ]);
    } else if (word === 'shadow') {
        const v = rest.split(' ').map(Number);
        current.push([ 'shadow', v[0], v[1], v[2], `rgba(${v[3]},${v[4]},${v[5]},${v[6] / 255})` ]);
    } else if (word === 'clear') {
        const c = rest.split(' ').map(Number);
        current.push([ 'clear', `rgba(${c[0]},${c[1]},${c[2]},${c[3] / 255})` ]);
    } else if (word === 'font') {
        const sp2 = rest.indexOf(' ');
        const family = 'DialoraBench' + fonts.size;
        if (!fonts.has(rest.slice(sp2 + 1))) {
            canvasModule.GlobalFonts.registerFromPath(rest.slice(sp2 + 1), family);
            fonts.set(rest.slice(sp2 + 1), family);
        }
        current.push(
            [ 'font', `${Number(rest.slice(0, sp2))}px ${fonts.get(rest.slice(sp2 + 1))}` ]);
    } else if (word === 'text') {
        const t = rest.split(' ');
        current.push([ 'text', Number(t[0]), Number(t[1]), t.slice(2).join(' ') ]);
    } else if (word === 'pen') {
        const p = rest.split(' ');
        current.push(['pen', Number(p[0]), p[1], p[2]]);
    } else {
        current.push([word, rest]);
    }
}

function draw(ctx, commands) {
    let rule = 'nonzero';
    for (const c of commands) {
        switch (c[0]) {
        case 'rule': rule = c[1]; break;
        case 'pen': ctx.lineWidth = c[1]; ctx.lineCap = c[2]; ctx.lineJoin = c[3]; break;
        case 'colour': ctx.fillStyle = c[1]; ctx.strokeStyle = c[1]; break;
        case 'fill': ctx.fill(rule); break;
        case 'stroke': ctx.stroke(); break;
        case 'clear':
            ctx.save();
            ctx.globalCompositeOperation = 'copy';
            ctx.fillStyle = c[1];
            ctx.fillRect(0, 0, size[0], size[1]);
            ctx.restore();
            break;
        case 'linear':
        case 'radial': {
            const a = c[1];
            const g = c[0] === 'linear'
                ? ctx.createLinearGradient(a[0], a[1], a[2], a[3])
                : ctx.createRadialGradient(a[0], a[1], a[2], a[3], a[4], a[5]);
            for (const s of c[2]) g.addColorStop(s[0], s[1]);
            ctx.fillStyle = g;
            ctx.strokeStyle = g;
            break;
        }
        case 'shadow':
            ctx.shadowOffsetX = c[1];
            ctx.shadowOffsetY = c[2];
            ctx.shadowBlur = c[3];
            ctx.shadowColor = c[4];
            break;
        case 'font': ctx.font = c[1]; break;
        case 'clip':
            ctx.save();
            ctx.clip(rule);
            break;
        case 'unclip': ctx.restore(); break;
        case 'text': ctx.fillText(c[3], c[1], c[2]); break;
        case 'path': {
            ctx.beginPath();
            const ops = c[1];
            for (let i = 0; i < ops.length; i += 2) {
                const a = ops[i + 1];
                switch (ops[i]) {
                case 'M': ctx.moveTo(a[0], a[1]); break;
                case 'L': ctx.lineTo(a[0], a[1]); break;
                case 'Q': ctx.quadraticCurveTo(a[0], a[1], a[2], a[3]); break;
                case 'C': ctx.bezierCurveTo(a[0], a[1], a[2], a[3], a[4], a[5]); break;
                case 'E': ctx.moveTo(a[0] + a[2], a[1]); ctx.ellipse(a[0], a[1], a[2], a[3], 0, 0, 2 * Math.PI); break;
                case 'Z': ctx.closePath(); break;
                }
            }
            break;
        }
        }
    }
}

function whiteCanvas() {
    const canvas = canvasModule.createCanvas(size[0], size[1]);
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, size[0], size[1]);
    ctx.getImageData(0, 0, 1, 1);
    return ctx;
}

const timed = whiteCanvas();
const ms = (a, b) => Number(b - a) / 1e6;
process.stdout.write(`ready ${size[0]} ${size[1]}\n`);
readline.createInterface({input: process.stdin}).on('line', (line) => {
    const [request, name, file] = line.split(' ');
    const commands = scenes.get(name);
    if (!commands) {
        process.stdout.write('error no scene ' + name + '\n');
    } else if (request === 'draw') {
        const t0 = process.hrtime.bigint();
        draw(timed, commands);
        const t1 = process.hrtime.bigint();
        timed.getImageData(0, 0, 1, 1);
        const t2 = process.hrtime.bigint();
        process.stdout.write(`${ms(t0, t1)} ${ms(t1, t2)}\n`);
    } else if (request === 'picture') {
        const ctx = whiteCanvas();
        draw(ctx, commands);
        fs.writeFileSync(file, ctx.getImageData(0, 0, size[0], size[1]).data);
        process.stdout.write('ok\n');
    }
});
