#pragma once
// The two tracks of a recording and the audio format, fixed for the whole program: 48 kHz,
// signed 16-bit interleaved PCM, stereo system audio, mono microphone, 30-second chunks.

#include <cstdint>
#include <span>
#include <string_view>

namespace kern::spur {

inline constexpr std::uint32_t FRAMES_PRO_SEKUNDE = 48'000;
inline constexpr std::uint64_t STUECK_FRAMES = 1'440'000;

// Ordered System before Mic: the order of end gaps and of log lines.
enum class Spur : std::uint8_t { System, Mic };
inline constexpr Spur SPUREN[] = {Spur::System, Spur::Mic};

// "system" or "mic": in file names, record keys and log lines.
std::string_view name(Spur spur);
std::uint16_t kanaele(Spur spur);

// Seconds on the time line to frames or milliseconds: cut toward zero, held within 0..2^64-1.
std::uint64_t frames(double sekunden);
std::uint64_t millisekunden(double sekunden);

// The largest absolute sample of a run (0..32,768: -32,768 counts as 32,768).
std::uint16_t spitze(std::span<const std::int16_t> samples);

}  // namespace kern::spur
