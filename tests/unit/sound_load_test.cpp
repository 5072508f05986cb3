/*
 * Tests the loading of whole WAV and Ogg Vorbis files into a Sound and the opening of Ogg Vorbis
 * as Music, with fixtures from disk and with files built or altered byte by byte. The test class
 * swaps in an error hook that collects reports while a test runs, so a test can check both the
 * status returned and the reason given. Helpers assemble a WAV file or patch an Ogg page and
 * restamp its checksum, and the bytes then go to disk and through the public calls. The last test
 * mixes a streamed file and the same file held in memory and compares the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrum/errors.h"
#include "kestrum/sound.h"
#include "sound_mixer.h"

namespace vok {
namespace {

constexpr double kPi = 3.14159265358979323846;

const std::string kFixtures = std::string(KESTRUM_SOURCE_DIR) + "/tests/fixtures/sound/";

// Kept outside the test class because the hook is a free function with no test object to reach.
// The list outlives a test, so SetUp empties it.
std::vector<std::pair<ErrorCode, std::string>> reports;
void Keep(ErrorCode code, const std::string& message) { reports.emplace_back(code, message); }

class SoundLoad : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        // SetErrorHook hands back the hook it replaces. TearDown reinstalls that one, so tests
        // that run later do not report into this list.
        previous = SetErrorHook(Keep);
    }
    void TearDown() override { SetErrorHook(previous); }

    // A file that cannot be opened gives an empty vector and no error, so a caller that relies on
    // the bytes has to check for that.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    // Writes bytes into a file of this test's own and loads it.
    Status LoadBytes(const std::vector<uint8_t>& bytes, Sound& sound) {
        // The name is relative to the working directory and reused by later calls. Opening an
        // ofstream truncates, so nothing of a longer earlier file remains behind a shorter one.
        const std::string path = "sound_load_test.bin";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadSound opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return LoadSound(path, sound);
    }

    ErrorHook previous = nullptr;
};

// The fixtures are one 440 Hz sine at half scale (-6 dB), 0.1 s long, made by sox in each
// format (tools/sounds/make-fixtures.sh). The 64-bit float file is the reference: every
// other format reads as it does, within that format's quantisation (with sox's dither).
struct Fixture {
    const char* file;
    uint32_t channels;
    // Largest absolute difference allowed from the reference, where full scale is 1. For 8 bits it
    // is three steps of 1/128, about 0.023.
    float tolerance;
};

TEST_F(SoundLoad, ReadsEverySampleFormatAsTheSameTone) {
    Sound reference;
    ASSERT_EQ(LoadSound(kFixtures + "tone_f64.wav", reference), Status::Succeeded);
    // 0.1 s at 8000 Hz is 800 frames. This has to stop the test on failure, because the loops
    // below index the reference by that count.
    ASSERT_EQ(reference.Frames(), 800u);
    // -6 dB as a factor: 10 to the power -0.3 is about 0.501.
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    for (std::size_t i = 0; i < reference.Frames(); ++i)  // sox's sine starts a little way in
        ASSERT_NEAR(reference.samples[i], amplitude * std::sin(2.0 * kPi * 440.0 * double(i) / 8000.0), 0.02) << i;

    const Fixture fixtures[] = {
        {"tone_u8.wav", 1, 3.0f / 128.0f},   {"tone_s16.wav", 1, 3.0f / 32768.0f},
        {"tone_s24_stereo.wav", 2, 1e-6f},   {"tone_s32.wav", 1, 1e-6f},
        {"tone_f32_stereo.wav", 2, 1e-7f},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        Sound sound;
        ASSERT_EQ(LoadSound(kFixtures + f.file, sound), Status::Succeeded);
        EXPECT_EQ(sound.sampleRate, 8000u);
        EXPECT_EQ(sound.channels, f.channels);
        ASSERT_EQ(sound.Frames(), 800u);
        double worst = 0.0;
        // Frame i of channel c lies at i * channels + c. Both channels of a stereo file are held
        // against the same reference sample, which is indexed by frame alone and so has to be
        // mono.
        for (std::size_t i = 0; i < sound.Frames(); ++i)
            for (uint32_t c = 0; c < f.channels; ++c)
                worst = std::max(worst, std::fabs(double(sound.samples[i * f.channels + c]) - reference.samples[i]));
        EXPECT_LE(worst, f.tolerance);
    }
    // Success has to be silent too: a report from one of the loads above fails here.
    EXPECT_TRUE(reports.empty());
}

TEST_F(SoundLoad, ReadsOggVorbisAtItsOwnRate) {
    Sound sound;
    ASSERT_EQ(LoadSound(kFixtures + "tone.ogg", sound), Status::Succeeded);
    EXPECT_EQ(sound.sampleRate, 22050u);
    EXPECT_EQ(sound.channels, 1u);
    EXPECT_EQ(sound.Frames(), 2205u);
    // A lossy copy of the tone: 44 rises through zero in 0.1 s, and its level.
    int rises = 0;
    double power = 0.0;
    for (std::size_t i = 1; i < sound.samples.size(); ++i) {
        // A rise is a pair of neighbours, the first below zero and the second at or above it, so a
        // sample of exactly 0 is counted once. 440 Hz for 0.1 s makes 44.
        rises += sound.samples[i - 1] < 0.0f && sound.samples[i] >= 0.0f;
        power += double(sound.samples[i]) * sound.samples[i];
    }
    EXPECT_NEAR(rises, 44, 1);
    // The root mean square of a sine is its amplitude over the square root of 2: 0.501 / 1.414 =
    // 0.354. A level is compared because lossy coding does not keep the sample values.
    EXPECT_NEAR(std::sqrt(power / double(sound.samples.size())), std::pow(10.0, -6.0 / 20.0) / std::sqrt(2.0), 0.03);
}

// Builds a WAV file from a 12-byte RIFF header, a 24-byte format chunk and the data chunk, so the
// samples normally start at byte 44. The arguments are written as given, without checks, which
// lets tests make headers that must be refused.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, std::vector<uint8_t> data,
                         bool dataFirst = false) {
    // Appends the low bytes of x, least significant first: 44100 (0xAC44) in four bytes becomes 44
    // AC 00 00.
    auto le = [](std::vector<uint8_t>& v, uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    // The four zeros are the RIFF size, which is not filled in afterwards. Tests expect such files
    // to load, so the loader must not depend on that field.
    std::vector<uint8_t> fmt, chunkData, out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (char c : std::string("fmt ")) fmt.push_back(uint8_t(c));
    le(fmt, 16, 4);
    le(fmt, format, 2);
    le(fmt, channels, 2);
    le(fmt, rate, 4);
    le(fmt, rate * channels * bits / 8, 4);
    // Whole-number division: the 12-bit case gets a frame size of 12 / 8 = 1 byte.
    le(fmt, channels * bits / 8, 2);
    le(fmt, bits, 2);
    for (char c : std::string("data")) chunkData.push_back(uint8_t(c));
    le(chunkData, uint32_t(data.size()), 4);
    chunkData.insert(chunkData.end(), data.begin(), data.end());
    // Both vectors are complete chunks with their own name and size, so swapping them is enough to
    // reverse their order in the file.
    if (dataFirst) std::swap(fmt, chunkData);
    out.insert(out.end(), fmt.begin(), fmt.end());
    out.insert(out.end(), chunkData.begin(), chunkData.end());
    return out;
}

TEST_F(SoundLoad, ReadsTheEndsOfEachRangeExactly) {
    struct Case {
        uint16_t bits;
        std::vector<uint8_t> data;
        std::vector<float> samples;
    };
    // 8-bit samples are unsigned with zero at 0x80; the wider ones are signed and little-endian.
    // Dividing by half the range sends the lowest value to exactly -1 and leaves the highest one
    // step short of 1: FF 7F is 32767, which gives 32767 / 32768.
    const Case cases[] = {
        {8, {0x00, 0x80, 0xFF}, {-1.0f, 0.0f, 127.0f / 128.0f}},
        {16, {0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F}, {-1.0f, 0.0f, 32767.0f / 32768.0f}},
        {24, {0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x7F}, {-1.0f, 1.0f / 8388608.0f, 8388607.0f / 8388608.0f}},
        {32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        Sound sound;
        ASSERT_EQ(LoadBytes(Wav(1, 1, 44100, c.bits, c.data), sound), Status::Succeeded) << c.bits;
        // Exact comparison works because these values fit a float's 24 significant bits without
        // rounding.
        EXPECT_EQ(sound.samples, c.samples) << c.bits;
    }
    // Float samples that are not numbers read as silence.
    const float nan = std::nanf(""), inf = INFINITY, half = 0.5f;
    // memcpy puts the host's own bit patterns into the data, which is the file's byte order on a
    // little-endian machine.
    std::vector<uint8_t> floats(12);
    std::memcpy(floats.data(), &nan, 4);
    std::memcpy(floats.data() + 4, &inf, 4);
    std::memcpy(floats.data() + 8, &half, 4);
    Sound sound;
    ASSERT_EQ(LoadBytes(Wav(3, 1, 48000, 32, floats), sound), Status::Succeeded);
    EXPECT_EQ(sound.samples, (std::vector<float>{0.0f, 0.0f, 0.5f}));
    // So do 64-bit ones beyond a float's range, which would round to infinity.
    const double beyond[] = {1e300, -1e39, 0.25};
    std::vector<uint8_t> doubles(sizeof beyond);
    std::memcpy(doubles.data(), beyond, sizeof beyond);
    ASSERT_EQ(LoadBytes(Wav(3, 1, 48000, 64, doubles), sound), Status::Succeeded);
    EXPECT_EQ(sound.samples, (std::vector<float>{0.0f, 0.0f, 0.25f}));
}

TEST_F(SoundLoad, RefusesWhatItCannotReadWithAReasonAndAnEmptySound) {
    const std::vector<uint8_t> two{1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Apart from the first and last, the cases start from a well-formed WAV with one thing wrong.
    // "cut short" declares 100 data bytes but holds 90. The reason is a fragment looked for in the
    // report, so the rest of the wording may change freely.
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}, "neither WAV nor Ogg"},
        {"three channels", Wav(1, 3, 8000, 16, std::vector<uint8_t>(12)), "3 channels"},
        {"12-bit", Wav(1, 1, 8000, 12, two), "12-bit"},
        {"a-law", Wav(6, 1, 8000, 8, two), "format 6"},
        {"rate 0", Wav(1, 1, 0, 16, two), "outside 1 to 384000"},
        {"data first", Wav(1, 1, 8000, 16, two, true), "before its format"},
        {"no samples", Wav(1, 1, 8000, 16, {}), "no samples"},
        {"cut short", [&] { auto w = Wav(1, 1, 8000, 16, std::vector<uint8_t>(100)); w.resize(w.size() - 10); return w; }(),
         "cut short"},
        {"broken ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0}, "Ogg Vorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // Starts with samples in place, so the check for emptiness proves that a failed load
        // clears what was there.
        Sound sound{44100, 2, {1.0f, 2.0f}};
        EXPECT_EQ(LoadBytes(c.bytes, sound), Status::Failed);
        EXPECT_TRUE(sound.samples.empty());
        // Exactly one report per failure, and the test must stop here otherwise, since the next
        // lines read reports[0].
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, ErrorCode::SoundNotLoaded);
        EXPECT_NE(reports[0].second.find(c.reason), std::string::npos) << reports[0].second;
    }
    reports.clear();
    Sound sound;
    EXPECT_EQ(LoadSound(kFixtures + "no_such_sound.wav", sound), Status::NotFound);
    EXPECT_EQ(LoadSound(kFixtures, sound), Status::Failed);  // a folder
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(SoundLoad, CutAndDamagedFilesFailCleanly) {
    // A comment count that the decoder cannot make a list for, found by fuzzing: its
    // clean-up once walked the missing list.
    Sound hostile;
    EXPECT_EQ(LoadSound(kFixtures + "hostile_comment_count.ogg", hostile), Status::Failed);
    EXPECT_TRUE(hostile.samples.empty());
    // The fixed seed makes the damage the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const char* file : {"tone.ogg", "tone_s24_stereo.wav"}) {
        const std::vector<uint8_t> whole = Read(kFixtures + file);
        ASSERT_FALSE(whole.empty());
        // The first cut is 0, an empty file, and the complete file is not among them.
        for (std::size_t cut = 0; cut < whole.size(); cut += 61) {
            Sound sound;
            const Status status = LoadBytes({whole.begin(), whole.begin() + long(cut)}, sound);
            if (status != Status::Succeeded) {
                EXPECT_TRUE(sound.samples.empty());
            } else {
                // A cut file may still load what it has. The limit covers both fixtures: tone.ogg
                // has 2205 samples, and the stereo WAV has 800 x 2 = 1600.
                EXPECT_LE(sound.samples.size(), 2205u * 2u);
            }
        }
        // Damage may leave a file readable, so success is accepted with whatever samples result.
        // The rule tested is that a failure leaves the sound empty.
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> damaged = whole;
            for (int flips = 0; flips < 4; ++flips) damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
            Sound sound;
            if (LoadBytes(damaged, sound) != Status::Succeeded) {
                EXPECT_TRUE(sound.samples.empty());
            }
        }
    }
}

// The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, over the page
// with its checksum field zero.
void StampOggPage(std::vector<uint8_t>& file, std::size_t page) {
    // The sum is taken with its own field zero, so an old value left here would change the result.
    std::memset(&file[page + 22], 0, 4);
    const std::size_t segments = file[page + 26];
    // A page is a 27-byte header, a table of segment lengths and the segments. Two segments of 255
    // and 10 bytes make 27 + 2 + 265 = 294.
    std::size_t length = 27 + segments;
    for (std::size_t s = 0; s < segments; ++s) length += file[page + 27 + s];
    uint32_t crc = 0;
    for (std::size_t i = page; i < page + length; ++i) {
        // Bytes enter at the top because the sum runs from the highest bit down. From a sum of 0,
        // a byte of 1 takes seven plain shifts to reach the top bit, and the eighth leaves
        // 0x04c11db7.
        crc ^= uint32_t(file[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int b = 0; b < 4; ++b) file[page + 22 + b] = uint8_t(crc >> (8 * b));
}

// Overwrites four bytes in place and does not grow the file, so at + 3 must lie inside it.
void PutLittle32(std::vector<uint8_t>& file, std::size_t at, uint32_t value) {
    for (int b = 0; b < 4; ++b) file[at + b] = uint8_t(value >> (8 * b));
}

TEST_F(SoundLoad, CommentHeaderLengthsPastTheDecodersMemoryAreRefused) {
    // tone.ogg's comment header is a 52-byte vendor and no comments. Rewritten in place to
    // an empty vendor and one comment of the same total size, then given false lengths:
    // those of 2^31 and more once turned negative in the decoder, took no room and wrote
    // before it.
    const std::vector<uint8_t> tone = Read(kFixtures + "tone.ogg");
    // The packet type 3 and the word make seven bytes, so the vendor length starts at header + 7.
    const std::string magic = "\x03vorbis";
    const auto found = std::search(tone.begin(), tone.end(), magic.begin(), magic.end());
    ASSERT_NE(found, tone.end());
    const std::size_t header = std::size_t(found - tone.begin());
    // The file's own first four bytes are the page marker. Its last occurrence before the comment
    // header is the start of the page holding that header, which is the one to restamp.
    const std::size_t page = std::size_t(std::find_end(tone.begin(), found, tone.begin(), tone.begin() + 4) - tone.begin());
    // With a 4-byte length and a 52-byte vendor, the comment count lies at 7 + 4 + 52 = 63. These
    // checks guard the fixed offsets below against a changed fixture.
    ASSERT_EQ(tone[header + 7], 52);
    ASSERT_EQ(tone[header + 63], 0);  // no comments

    struct Case {
        const char* name;
        uint32_t vendor, comment;
        bool reads;
    };
    // The first case proves that the rewritten header is itself valid, so the refusals come from
    // the lengths. 2^31 - 1 is the largest length that stays positive as a signed 32-bit number.
    const Case cases[] = {
        {"both lengths true", 0, 48, true},
        {"vendor length -1", 0xffffffffu, 48, false},
        {"vendor length 2^31", 0x80000000u, 48, false},
        {"vendor length 2^31 - 1", 0x7fffffffu, 48, false},
        {"comment length -1", 0, 0xffffffffu, false},
        {"comment length 2^31", 0, 0x80000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = tone;
        PutLittle32(file, header + 7, c.vendor);
        PutLittle32(file, header + 11, 1);  // one comment
        PutLittle32(file, header + 15, c.comment);
        // The old fields took 4 + 52 + 4 = 60 bytes and the new ones take 4 + 4 + 4 + 48 = 60.
        // Nothing after them moves, and the page's segment table stays true.
        std::memset(&file[header + 19], 'a', 48);
        file[header + 20] = '=';
        // Must follow the last edit; otherwise a file could be refused for a stale checksum
        // instead of its lengths.
        StampOggPage(file, page);
        Sound sound;
        EXPECT_EQ(LoadBytes(file, sound) == Status::Succeeded, c.reads);
        EXPECT_EQ(sound.samples.empty(), !c.reads);
        const std::string path = "sound_load_test_comment.ogg";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        Music music;
        EXPECT_EQ(OpenMusic(path, music) == Status::Succeeded, c.reads);
    }
}

TEST_F(SoundLoad, MusicOpensOggVorbisAndRefusesTheRestWithAReason) {
    Music music;
    ASSERT_EQ(OpenMusic(kFixtures + "tone.ogg", music), Status::Succeeded);
    EXPECT_EQ(music.path, kFixtures + "tone.ogg");
    EXPECT_EQ(music.sampleRate, 22050u);
    EXPECT_EQ(music.channels, 1u);
    EXPECT_EQ(music.frames, 2205u);
    EXPECT_TRUE(reports.empty());

    const std::vector<uint8_t> ogg = Read(kFixtures + "tone.ogg");
    const std::string cut = "sound_load_test_cut.ogg";
    // The first page of an Ogg Vorbis file is 58 bytes (27 + 1 + 30), so 60 bytes keep it and lose
    // the comment and setup headers.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), 60);
    struct Case {
        std::string path;
        Status status;
        const char* reason;
    };
    // The last path is built with an explicit length so that it runs on past its zero byte; read
    // as a C string it would end at "tone.ogg".
    const Case cases[] = {
        {kFixtures + "no_such_music.ogg", Status::NotFound, "check the path"},
        {kFixtures + "tone_s16.wav", Status::Failed, "not an Ogg Vorbis file"},
        {kFixtures, Status::Failed, "not a regular file"},
        {cut, Status::Failed, "save it as Ogg Vorbis"},
        {std::string("tone.ogg\0.wav", 12), Status::NotFound, "no file has that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        reports.clear();
        // Old values are put in so that a refusal is seen to clear them.
        music = Music{"old", 1, 1, 1};
        EXPECT_EQ(OpenMusic(c.path, music), c.status);
        EXPECT_TRUE(music.path.empty() && music.frames == 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, ErrorCode::SoundNotLoaded);
        EXPECT_NE(reports[0].second.find(c.reason), std::string::npos) << reports[0].second;
    }
}

// Music decoded a block at a time through a small ring plays bit for bit as the same file
// loaded whole, looped twice round.
TEST_F(SoundLoad, StreamedMusicPlaysAsTheFileLoadedWhole) {
    Sound whole;
    ASSERT_EQ(LoadSound(kFixtures + "tone.ogg", whole), Status::Succeeded);
    auto data = std::make_shared<sound::SoundData>();
    data->sampleRate = whole.sampleRate;
    data->channels = whole.channels;
    data->samples = whole.samples;
    std::string why;
    std::unique_ptr<sound::StreamDecoder> decoder = sound::OpenMusicDecoder(kFixtures + "tone.ogg", why);
    ASSERT_TRUE(decoder) << why;
    // The stream takes over the decoder and is told to loop on its own account, which has to agree
    // with the loop flag in the options.
    auto stream = std::make_shared<sound::Stream>(std::move(decoder), true);
    const PlayOptions options{0.9f, 0.4f, true, 1.3f};
    sound::Mixer fromMemory, fromStream;
    ASSERT_NE(fromMemory.Play(data, options), 0u);
    stream->Fill(300);
    ASSERT_NE(fromStream.PlayStream(stream, options), 0u);
    // Two rounds are 4410 source frames, 9600 at 48000 Hz and 7384 at speed 1.3. The extra 500 run
    // into a third round, past the second restart.
    const std::size_t frames = 2 * 2205 * 48000 / 22050 * 10 / 13 + 500;
    std::vector<float> expected(2 * frames), actual(2 * frames);
    for (std::size_t at = 0; at < frames; at += 256) {
        const std::size_t n = std::min<std::size_t>(256, frames - at);
        // A block of 256 uses about 256 x 22050 / 48000 x 1.3 = 153 source frames, so 400 keeps
        // the ring ahead of the mixer.
        stream->Fill(400);
        fromMemory.Mix(expected.data() + 2 * at, n);
        fromStream.Mix(actual.data() + 2 * at, n);
    }
    EXPECT_EQ(actual, expected);
    // An underrun would put silence into the output, so this also confirms that the comparison was
    // of music throughout.
    EXPECT_EQ(stream->Underruns(), 0u);
}

}  // namespace
}  // namespace vok
