// Makes the program's two chimes as WAV files (build time only):
//   chime_generate alarm <out.wav>    chime_generate event <out.wav>
// A chime is a few strikes of a bell made by additive synthesis: each strike sums inharmonic partials
// (the hum below the note, the note, the minor third and fifth above it, the octave and the partials
// over it, as a struck bell sounds), each with its own decay, so the high partials die first and the
// hum rings on. A short rise at the strike avoids a click. 16-bit PCM, mono, 22050 Hz; the sum is
// scaled so that its peak sits at 90 % of full scale: never clipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Partial {
  double ratio;  // of the strike's note
  double level;
  double decay;  // seconds to fall to 1/e
};

// A bell's spectrum, lightly detuned from the harmonic series as cast bells are.
constexpr Partial kBell[] = {
    {0.50, 0.45, 1.60}, {1.00, 1.00, 1.10}, {1.19, 0.55, 0.80}, {1.50, 0.35, 0.60},
    {2.00, 0.50, 0.55}, {2.52, 0.22, 0.35}, {3.01, 0.18, 0.25}, {4.07, 0.10, 0.16},
};

struct Strike {
  double at;    // seconds
  double note;  // Hz
  double level;
};

// The alarm: a rising four-note figure, struck twice, to be noticed. The event: a calm falling pair.
constexpr Strike kAlarm[] = {
    {0.00, 659.26, 1.0}, {0.22, 783.99, 0.9}, {0.44, 987.77, 0.9}, {0.66, 1318.51, 0.8},
    {1.30, 659.26, 1.0}, {1.52, 783.99, 0.9}, {1.74, 987.77, 0.9}, {1.96, 1318.51, 0.8},
};
constexpr Strike kEvent[] = {
    {0.00, 880.00, 1.0},
    {0.45, 659.26, 0.9},
    {1.40, 880.00, 0.6},
    {1.85, 659.26, 0.55},
};

std::vector<double> synthesise(const Strike* strikes, size_t n, double seconds) {
  std::vector<double> out(size_t(seconds * kRate), 0.0);
  for (size_t s = 0; s < n; ++s) {
    const size_t first = size_t(strikes[s].at * kRate);
    for (size_t i = first; i < out.size(); ++i) {
      const double t = double(i - first) / kRate;
      const double rise = std::min(1.0, t / 0.004);
      double v = 0;
      for (const Partial& p : kBell) {
        v += p.level * std::exp(-t / p.decay) * std::sin(2 * kPi * strikes[s].note * p.ratio * t);
      }
      out[i] += strikes[s].level * rise * v;
    }
  }
  // The last half second fades to silence, so a looped chime does not click at its seam.
  const size_t fade = size_t(0.5 * kRate);
  for (size_t k = 0; k < fade && k < out.size(); ++k) out[out.size() - 1 - k] *= double(k) / double(fade);
  return out;
}

void put16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "alarm") != 0 && std::strcmp(argv[1], "event") != 0)) {
    std::fprintf(stderr, "usage: chime_generate alarm|event <out.wav>\n");
    return 1;
  }
  const bool alarm = std::strcmp(argv[1], "alarm") == 0;
  const std::vector<double> wave =
      alarm ? synthesise(kAlarm, std::size(kAlarm), 4.0) : synthesise(kEvent, std::size(kEvent), 3.5);
  double peak = 0;
  for (double v : wave) peak = std::max(peak, std::fabs(v));
  const double gain = peak > 0 ? 0.9 * 32767.0 / peak : 0.0;

  const uint32_t data_bytes = uint32_t(wave.size() * 2);
  std::string file;
  file += "RIFF";
  put32(file, 36 + data_bytes);
  file += "WAVEfmt ";
  put32(file, 16);
  put16(file, 1);  // PCM
  put16(file, 1);  // mono
  put32(file, kRate);
  put32(file, kRate * 2);
  put16(file, 2);
  put16(file, 16);
  file += "data";
  put32(file, data_bytes);
  for (double v : wave) put16(file, uint16_t(int16_t(std::lround(v * gain))));

  FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "chime_generate: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
