/*
 * Decodes an MP4 file held in memory and measures the pitch of a tone in the result. dekodieren
 * takes the declared length from mp4_angaben, then lets libavformat pull the bytes through two
 * callbacks that share one Quelle as their read position. Packets of the chosen audio stream pass
 * through the decoder and are gathered in a Gehoert, which is finally cut to the declared length.
 * frequenz stands apart and works on any run of samples.
 */
#pragma once
// Debian's FFmpeg decoding an encoded chunk from memory, as a listener's player would: what the
// tests hear of the encoder's files.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/gemeinsam/mp4.hpp"

namespace test {

// kanal0 is only ever shortened, never filled up, so its length is the smaller of dekodiert and
// angegeben.
struct Gehoert {
  std::uint16_t kanaele = 0;
  std::uint32_t rate = 0;
  // Channel 0, cut to the frames the file declares: the decoder also returns the padding of the
  // last AAC frame.
  std::vector<float> kanal0;
  std::uint64_t dekodiert = 0;  // frames before the cut
  std::uint64_t angegeben = 0;  // frames the file declares
};

namespace dekodieren_intern {

// Only a view: the caller's bytes must outlive the decoding. Both callbacks keep stelle between 0
// and the size, so the subtraction in lesen cannot wrap.
struct Quelle {
  std::span<const std::uint8_t> bytes;
  std::size_t stelle = 0;
};

inline int lesen(void* opak, std::uint8_t* ziel, int laenge) {
  auto* q = static_cast<Quelle*>(opak);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(laenge), q->bytes.size() - q->stelle);
  // The end needs its own code, as libavformat does not take 0 for the end of the data.
  if (n == 0) return AVERROR_EOF;
  std::memcpy(ziel, q->bytes.data() + q->stelle, n);
  q->stelle += n;
  return static_cast<int>(n);
}

// MP4 may keep its index behind the sound data, so the demuxer has to jump. AVSEEK_SIZE only asks
// for the size and moves nothing.
inline std::int64_t suchen(void* opak, std::int64_t versatz, int woher) {
  auto* q = static_cast<Quelle*>(opak);
  if (woher & AVSEEK_SIZE) return static_cast<std::int64_t>(q->bytes.size());
  woher &= ~AVSEEK_FORCE;
  const std::int64_t basis = woher == SEEK_CUR ? static_cast<std::int64_t>(q->stelle)
                             : woher == SEEK_END ? static_cast<std::int64_t>(q->bytes.size())
                                                 : 0;
  const std::int64_t ziel = basis + versatz;
  // The end itself is a valid position, where the next read reports the end. A refused jump leaves
  // stelle as it was.
  if (ziel < 0 || ziel > static_cast<std::int64_t>(q->bytes.size())) return -1;
  q->stelle = static_cast<std::size_t>(ziel);
  return ziel;
}

}  // namespace dekodieren_intern

inline std::expected<Gehoert, std::string> dekodieren(std::span<const std::uint8_t> bytes) {
  using namespace dekodieren_intern;
  // Done before FFmpeg allocates anything, so this return needs no cleanup.
  const auto angaben = mp4_angaben(bytes);
  if (!angaben) return std::unexpected("keine lesbare MP4-Datei");
  Quelle quelle{bytes};
  constexpr int PUFFER = 4096;
  auto* puffer = static_cast<unsigned char*>(av_malloc(PUFFER));
  AVIOContext* io = avio_alloc_context(puffer, PUFFER, 0, &quelle, lesen, nullptr, suchen);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  Gehoert g;
  std::string fehler;
  AVCodecContext* kontext = nullptr;
  AVPacket* paket = av_packet_alloc();
  AVFrame* rahmen = av_frame_alloc();
  // Serves the failed and the normal path. The free functions accept null, which matters because
  // kontext may not exist yet and a failed avformat_open_input has already freed format. The
  // AVIOContext was supplied from here, so closing the input leaves it alone. Its buffer is freed
  // through io because libavformat may have replaced the first one.
  const auto ende = [&] {
    av_frame_free(&rahmen);
    av_packet_free(&paket);
    avcodec_free_context(&kontext);
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
  };
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
    ende();
    return std::unexpected("avformat_open_input");
  }
  const int nr = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec* codec = nr >= 0 ? avcodec_find_decoder(format->streams[nr]->codecpar->codec_id) : nullptr;
  if (codec) kontext = avcodec_alloc_context3(codec);
  // A null kontext also covers a file without an audio stream and a codec without a decoder.
  if (!kontext || avcodec_parameters_to_context(kontext, format->streams[nr]->codecpar) < 0 ||
      avcodec_open2(kontext, codec, nullptr) < 0) {
    ende();
    return std::unexpected("kein Dekodierer");
  }
  g.kanaele = static_cast<std::uint16_t>(kontext->ch_layout.nb_channels);
  g.rate = static_cast<std::uint32_t>(kontext->sample_rate);
  const auto abholen = [&] {
    // A packet may yield no frame or several, so this runs until the decoder wants more input or
    // is drained.
    while (avcodec_receive_frame(kontext, rahmen) >= 0) {
      g.dekodiert += static_cast<std::uint64_t>(rahmen->nb_samples);
      // The AAC decoder gives planar floats.
      const auto* daten = reinterpret_cast<const float*>(rahmen->extended_data[0]);
      // Planar data keeps each channel in its own plane, so nb_samples floats are exactly channel
      // 0.
      g.kanal0.insert(g.kanal0.end(), daten, daten + rahmen->nb_samples);
      av_frame_unref(rahmen);
    }
  };
  while (av_read_frame(format, paket) >= 0) {
    if (paket->stream_index == nr && avcodec_send_packet(kontext, paket) >= 0) abholen();
    av_packet_unref(paket);
  }
  // A null packet drains the decoder; frames it still holds back would otherwise be missing at the
  // end.
  avcodec_send_packet(kontext, nullptr);
  abholen();
  ende();
  g.angegeben = angaben->frames;
  // With 2,048 frames decoded and 1,025 declared, the last 1,023 go.
  if (g.kanal0.size() > g.angegeben) g.kanal0.resize(static_cast<std::size_t>(g.angegeben));
  return g;
}

// The frequency of a tone from its rising zero crossings, interpolated between samples; none
// without two crossings.
inline std::optional<double> frequenz(std::span<const float> s, std::uint32_t rate) {
  std::optional<double> erste, letzte;
  std::uint64_t anzahl = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      // The straight line between both samples gives the crossing: -0.25 and 0.75 put it a quarter
      // of the way. The divisor cannot be zero, as the first sample is below zero and the second
      // is not.
      const double t = (static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i])) / rate;
      if (!erste) erste = t;
      letzte = t;
      ++anzahl;
    }
  }
  if (anzahl < 2 || *letzte <= *erste) return std::nullopt;
  // Crossings enclose one period fewer than their number: 441 of them spanning one second make 440
  // Hz.
  return static_cast<double>(anzahl - 1) / (*letzte - *erste);
}

}  // namespace test
