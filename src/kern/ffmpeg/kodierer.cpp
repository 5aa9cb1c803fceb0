/*
 * Encodes 16-bit PCM to AAC and muxes it into an MP4 file that grows in memory. Samples gather in
 * one reusable frame; a full frame goes to the encoder, the packets that are ready go straight on
 * to the muxer, and the muxer writes through two callbacks into a byte vector. The order is `neu`,
 * then `schreibe` as often as needed, then `abschliessen` once. Finishing empties `innen_`, as
 * does a failed send inside `schreibe`, and later calls then return an error. Error texts pick up
 * the last error line FFmpeg logged on the same thread.
 */
#include "kern/ffmpeg/kodierer.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace kern::ffmpeg {
namespace {

constexpr int IO_PUFFER = 64 * 1024;

// FFmpeg explains many failures only in its log. Its error lines are kept per thread (the encoder
// runs on the caller's thread), so an error text can carry the reason; nothing goes to stderr.
thread_local std::string LETZTE_MELDUNG;

// FFmpeg's levels fall as severity rises, so everything above AV_LOG_ERROR (warnings, info) is
// dropped. A later error line replaces an earlier one, and a line longer than 511 characters is
// cut.
void mitschreiben(void* klasse, int stufe, const char* format, va_list argumente) {
  if (stufe > AV_LOG_ERROR) return;
  char zeile[512];
  // Zero leaves out FFmpeg's "[name @ address]" prefix.
  int prefix = 0;
  av_log_format_line2(klasse, stufe, format, argumente, zeile, sizeof zeile, &prefix);
  std::string text(zeile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) LETZTE_MELDUNG = std::move(text);
}

// The log callback is global to the process, so it is set once, however many encoders start on
// different threads.
void einrichten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { av_log_set_callback(mitschreiben); });
}

std::unexpected<std::string> fehler(const char* schritt, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  std::string meldung = fmt::format("FFmpeg {}: {}", schritt, text);
  // The exchange takes the line out, so a later error on this thread doesn't carry a reason that
  // belonged to this one.
  if (!LETZTE_MELDUNG.empty()) meldung += fmt::format(" ({})", std::exchange(LETZTE_MELDUNG, {}));
  return std::unexpected(std::move(meldung));
}

// For failures without an FFmpeg code. A kept log line is neither used nor cleared here.
std::unexpected<std::string> fehler(const char* schritt, std::string_view grund) {
  return std::unexpected(fmt::format("FFmpeg {}: {}", schritt, grund));
}

// The growing file behind the muxer's I/O context. The MP4 muxer seeks back to fill in sizes.
struct Speicher {
  std::vector<std::uint8_t> bytes;
  // Where the next write lands; it can lie before the end after a seek back.
  std::size_t stelle = 0;
};

// Overwrites from `stelle` and grows only for what passes the end: with 100 bytes and `stelle` at
// 90, writing 20 gives 110. A gap left by seeking past the end is filled with zeros by the resize.
int speicher_schreiben(void* opak, std::uint8_t* daten, int laenge) {
  auto* s = static_cast<Speicher*>(opak);
  if (laenge < 0) return AVERROR(EINVAL);
  const auto n = static_cast<std::size_t>(laenge);
  try {
    if (s->stelle + n > s->bytes.size()) s->bytes.resize(s->stelle + n);
  } catch (const std::bad_alloc&) {
    // An exception must not unwind through FFmpeg's C frames, so running out of memory becomes an
    // error code.
    return AVERROR(ENOMEM);
  }
  if (n > 0) std::memcpy(s->bytes.data() + s->stelle, daten, n);
  s->stelle += n;
  return laenge;
}

std::int64_t speicher_suchen(void* opak, std::int64_t versatz, int woher) {
  auto* s = static_cast<Speicher*>(opak);
  // A query for the size only; the position must stay where it is.
  if (woher & AVSEEK_SIZE) return static_cast<std::int64_t>(s->bytes.size());
  // AVSEEK_FORCE is a flag on top of the origin and would make the comparisons below fail.
  woher &= ~AVSEEK_FORCE;
  std::int64_t basis = 0;
  if (woher == SEEK_CUR) basis = static_cast<std::int64_t>(s->stelle);
  else if (woher == SEEK_END) basis = static_cast<std::int64_t>(s->bytes.size());
  else if (woher != SEEK_SET) return AVERROR(EINVAL);
  // `basis` is never negative, so only a positive offset can overflow. Going past the end is
  // allowed; going before the start is not.
  if ((versatz > 0 && basis > std::numeric_limits<std::int64_t>::max() - versatz) || basis + versatz < 0)
    return AVERROR(EINVAL);
  s->stelle = static_cast<std::size_t>(basis + versatz);
  return basis + versatz;
}

struct KontextWeg {
  void operator()(AVCodecContext* k) const { avcodec_free_context(&k); }
};
struct RahmenWeg {
  void operator()(AVFrame* r) const { av_frame_free(&r); }
};
struct PaketWeg {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct IoWeg {
  void operator()(AVIOContext* io) const {
    // avio_context_free leaves the buffer alone. It is taken from the context because FFmpeg may
    // have exchanged the one first handed over.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatWeg {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};

}  // namespace

std::string fassung() { return av_version_info(); }

std::int64_t bitrate(std::uint16_t kanaele) { return kanaele >= 2 ? 192'000 : 128'000; }

// Stays at one address on the heap, because the I/O context holds a pointer to `speicher`.
struct AacKodierer::Innen {
  std::uint16_t kanaele = 0;
  std::unique_ptr<AVCodecContext, KontextWeg> kontext;
  std::unique_ptr<AVFrame, RahmenWeg> rahmen;
  std::unique_ptr<AVPacket, PaketWeg> paket;
  // The format context refers to the I/O context and that to the memory: freed in this order.
  Speicher speicher;
  std::unique_ptr<AVIOContext, IoWeg> io;
  std::unique_ptr<AVFormatContext, FormatWeg> format;
  AVStream* strom = nullptr;  // owned by `format`
  // Frames in `rahmen` not yet sent, and frames sent to the encoder.
  int im_rahmen = 0;
  std::int64_t gesendet = 0;
  // Frames accepted, equal to `gesendet` + `im_rahmen` between successful calls.
  std::uint64_t position = 0;

  // Everything the encoder has ready, into the file.
  std::expected<void, std::string> abholen() {
    for (;;) {
      const int r = avcodec_receive_packet(kontext.get(), paket.get());
      // EAGAIN means the encoder wants more input first, EOF that it has been drained; both are
      // the normal end here.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return fehler("avcodec_receive_packet", r);
      // The muxer may choose another time base for the stream when it writes the header, so the
      // stamps are converted from the encoder's.
      av_packet_rescale_ts(paket.get(), kontext->time_base, strom->time_base);
      paket->stream_index = strom->index;
      // Takes over the packet's reference and leaves it blank, so `paket` serves for the next
      // round.
      if (const int w = av_interleaved_write_frame(format.get(), paket.get()); w < 0)
        return fehler("av_interleaved_write_frame", w);
    }
  }

  // Time stamps count frames: with 1024 per AAC frame, `pts` runs 0, 1024, 2048. A partly filled
  // frame is sent with its true length, which is only right for the last one.
  std::expected<void, std::string> rahmen_senden() {
    rahmen->nb_samples = im_rahmen;
    rahmen->pts = gesendet;
    if (const int r = avcodec_send_frame(kontext.get(), rahmen.get()); r < 0) return fehler("avcodec_send_frame", r);
    gesendet += im_rahmen;
    im_rahmen = 0;
    return abholen();
  }
};

AacKodierer::AacKodierer(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
// Defined here because `Innen` is incomplete in the header.
AacKodierer::~AacKodierer() = default;

std::uint64_t AacKodierer::position() const { return innen_ ? innen_->position : 0; }

std::expected<std::unique_ptr<AacKodierer>, std::string> AacKodierer::neu(std::uint16_t kanaele,
                                                                          std::uint32_t frames_pro_sekunde) {
  einrichten();
  // A line left by earlier work on this thread must not explain an error of this encoder.
  LETZTE_MELDUNG.clear();
  if (kanaele < 1 || kanaele > 2) return fehler("Kodierer", fmt::format("{} Kanäle statt 1 oder 2", kanaele));
  // FFmpeg holds the rate as an int, so a larger value would not survive the cast below.
  if (frames_pro_sekunde == 0 || frames_pro_sekunde > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
    return fehler("Kodierer", fmt::format("{} Frames pro Sekunde", frames_pro_sekunde));
  const int rate = static_cast<int>(frames_pro_sekunde);
  // FFmpeg's own AAC encoder, never another one a build might bring (only LGPL parts are linked).
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) return fehler("avcodec_find_encoder_by_name", "kein AAC-Kodierer in dieser FFmpeg");

  auto i = std::make_unique<Innen>();
  i->kanaele = kanaele;
  i->kontext.reset(avcodec_alloc_context3(codec));
  i->rahmen.reset(av_frame_alloc());
  i->paket.reset(av_packet_alloc());
  if (!i->kontext || !i->rahmen || !i->paket) return fehler("avcodec_alloc_context3", AVERROR(ENOMEM));

  AVCodecContext* k = i->kontext.get();
  k->sample_fmt = AV_SAMPLE_FMT_FLTP;
  k->sample_rate = rate;
  av_channel_layout_default(&k->ch_layout, kanaele);
  k->bit_rate = bitrate(kanaele);
  k->profile = FF_PROFILE_AAC_LOW;
  k->time_base = AVRational{1, rate};
  // MP4 keeps the decoder configuration in its header, not in the stream.
  k->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The caller's thread encodes; a capture thread holding the session lock must not wait on others.
  k->thread_count = 1;
  // Opening sets `frame_size` and the decoder configuration, so the frame buffer and the stream
  // parameters have to come after it.
  if (const int r = avcodec_open2(k, codec, nullptr); r < 0) return fehler("avcodec_open2", r);

  AVFrame* f = i->rahmen.get();
  f->format = k->sample_fmt;
  f->sample_rate = rate;
  f->nb_samples = k->frame_size;
  if (const int r = av_channel_layout_copy(&f->ch_layout, &k->ch_layout); r < 0) return fehler("av_channel_layout_copy", r);
  if (const int r = av_frame_get_buffer(f, 0); r < 0) return fehler("av_frame_get_buffer", r);

  AVFormatContext* roh = nullptr;
  if (const int r = avformat_alloc_output_context2(&roh, nullptr, "mp4", nullptr); r < 0)
    return fehler("avformat_alloc_output_context2", r);
  i->format.reset(roh);
  auto* puffer = static_cast<unsigned char*>(av_malloc(IO_PUFFER));
  if (!puffer) return fehler("av_malloc", AVERROR(ENOMEM));
  i->io.reset(avio_alloc_context(puffer, IO_PUFFER, 1, &i->speicher, nullptr, speicher_schreiben, speicher_suchen));
  // Without a context nobody owns the buffer yet, so it is freed by hand.
  if (!i->io) {
    av_free(puffer);
    return fehler("avio_alloc_context", AVERROR(ENOMEM));
  }
  i->format->pb = i->io.get();
  i->format->flags |= AVFMT_FLAG_CUSTOM_IO;

  i->strom = avformat_new_stream(i->format.get(), nullptr);
  if (!i->strom) return fehler("avformat_new_stream", AVERROR(ENOMEM));
  if (const int r = avcodec_parameters_from_context(i->strom->codecpar, k); r < 0)
    return fehler("avcodec_parameters_from_context", r);
  i->strom->time_base = AVRational{1, rate};
  // The movie's time scale in frames, so the edit list states the chunk's length exactly.
  AVDictionary* optionen = nullptr;
  av_dict_set_int(&optionen, "movie_timescale", rate, 0);
  const int kopf = avformat_write_header(i->format.get(), &optionen);
  // The header call leaves unused options in the dictionary, so it is freed before the result is
  // looked at.
  av_dict_free(&optionen);
  if (kopf < 0) return fehler("avformat_write_header", kopf);
  return std::unique_ptr<AacKodierer>(new AacKodierer(std::move(i)));
}

// Takes interleaved samples and carries a rest over to the next call: 1500 frames at a frame size
// of 1024 send one frame and keep 476. Samples that make no whole frame are ignored, so 5 stereo
// samples count as 2 frames.
std::expected<void, std::string> AacKodierer::schreibe(std::span<const std::int16_t> samples) {
  if (!innen_) return fehler("Kodierer", "schon abgeschlossen");
  Innen& i = *innen_;
  const std::size_t k = i.kanaele;
  std::size_t frames = samples.size() / k;
  const std::int16_t* quelle = samples.data();
  const int rahmen_frames = i.kontext->frame_size;
  while (frames > 0) {
    // The encoder may still hold a reference to the buffer last sent; then this gives the frame a
    // copy of its own to write into.
    if (const int r = av_frame_make_writable(i.rahmen.get()); r < 0) return fehler("av_frame_make_writable", r);
    const auto n = static_cast<int>(std::min<std::size_t>(frames, static_cast<std::size_t>(rahmen_frames - i.im_rahmen)));
    // Planar float, as the encoder takes it.
    for (std::size_t kanal = 0; kanal < k; ++kanal) {
      float* ziel = reinterpret_cast<float*>(i.rahmen->extended_data[kanal]) + i.im_rahmen;
      // Maps -32768 to -1.0 and 32767 to just under 1.0.
      for (int f = 0; f < n; ++f) ziel[f] = static_cast<float>(quelle[static_cast<std::size_t>(f) * k + kanal]) / 32768.0f;
    }
    i.im_rahmen += n;
    quelle += static_cast<std::size_t>(n) * k;
    frames -= static_cast<std::size_t>(n);
    i.position += static_cast<std::uint64_t>(n);
    if (i.im_rahmen == rahmen_frames) {
      if (auto r = i.rahmen_senden(); !r) {
        // Destroys what `i` refers to, so nothing may use it after this. `position` then answers
        // 0.
        innen_.reset();
        return r;
      }
    }
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> AacKodierer::abschliessen() {
  if (!innen_) return fehler("Kodierer", "schon abgeschlossen");
  // Moved out first, so the encoder counts as finished and its memory is freed on every way out,
  // errors included.
  const std::unique_ptr<Innen> i = std::move(innen_);
  // The muxer would write a file without a track: of no use to anybody, and never asked for by
  // the track writer, which stores no empty chunk.
  if (i->position == 0) return fehler("Kodierer", "Stück ohne Frames");
  // The last, shorter frame: the encoder takes one at the end.
  if (i->im_rahmen > 0)
    if (auto r = i->rahmen_senden(); !r) return std::unexpected(r.error());
  // A null frame tells the encoder that no more input comes; it then gives out the packets it held
  // back, which must be in the file before the trailer.
  if (const int r = avcodec_send_frame(i->kontext.get(), nullptr); r < 0) return fehler("avcodec_send_frame", r);
  if (auto r = i->abholen(); !r) return std::unexpected(r.error());
  if (const int r = av_write_trailer(i->format.get()); r < 0) return fehler("av_write_trailer", r);
  avio_flush(i->io.get());
  // A failed write is remembered in the context and may not have shown in an earlier return value.
  if (i->io->error < 0) return fehler("avio_flush", i->io->error);
  // Only freeing follows, which writes nothing more, so the bytes can be moved out while the I/O
  // context still points at `speicher`.
  return spur::mp4_pruefen(std::move(i->speicher.bytes));
}

std::expected<std::unique_ptr<spur::Kodierer>, std::string> Fabrik::neu(std::uint16_t kanaele,
                                                                        std::uint32_t frames_pro_sekunde) const {
  auto k = AacKodierer::neu(kanaele, frames_pro_sekunde);
  if (!k) return std::unexpected(std::move(k.error()));
  return std::unique_ptr<spur::Kodierer>(std::move(*k));
}

}  // namespace kern::ffmpeg
