/*
 * Digests strings and files with SHA-256 and returns the result as lower-case hex. Each digest
 * function builds its own hasher, feeds it bytes through Add and ends with one Finish. Add cuts
 * the stream into 64-byte blocks and hands them to the compression routine picked in the
 * constructor; both routines take and leave the state in the same word order, so either can serve.
 * Finish pads by calling Add and resets nothing, so a hasher is good for one message.
 */
#include "Sha256.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

#include "Utf8Path.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define GS_SHA256_CPU 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace gs::platform {

namespace {

// Indexed by round number. The processor path loads four entries at once from 4 * g, so order and
// contiguity both matter.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
uint32_t Rotate(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

using State = std::array<uint32_t, 8>;

void CompressPortable(State& state, const unsigned char* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::array<uint32_t, 64> w{};
        // Words are big-endian whatever the host's order: bytes 61 62 63 80 become 0x61626380.
        for (size_t i = 0; i < 16; ++i)
            w[i] = uint32_t{data[4 * i]} << 24 | uint32_t{data[4 * i + 1]} << 16 |
                   uint32_t{data[4 * i + 2]} << 8 | uint32_t{data[4 * i + 3]};
        for (size_t i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        State v = state;
        for (size_t i = 0; i < 64; ++i) {
            const uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
            const uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const uint32_t t1 = v[7] + s1 + choose + kRound[i] + w[i];
            const uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
            const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const uint32_t t2 = s0 + majority;
            // The new state is built in full from the old one before it is assigned, so each word
            // moves one place along and none is read after being overwritten.
            v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (size_t i = 0; i < 8; ++i) state[i] += v[i];
    }
}

#if defined(GS_SHA256_CPU)
// The processor's SHA instructions: a backup of a few hundred megabytes is
// digested beside the conversion, on the core the proof's other work needs.
// Four rounds per step; the state is kept as the instructions want it,
// (A, B, E, F) and (C, D, G, H).
__attribute__((target("sha,sse4.1"))) void CompressWithCpu(State& state, const unsigned char* data,
                                                           size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Register names list words from the highest lane down. Swapping neighbours in one half and
    // reversing the other lets the next two steps join A, B with E, F and C, D with G, H.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i w[4] = {};  // the message's words 4g to 4g + 3 in w[g % 4]
        for (size_t g = 0; g < 16; ++g) {
            __m128i& words = w[g % 4];
            if (g < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            } else {
                // For g = 4 this makes words 16 to 19: msg1 joins words 0 to 3 with the s0 terms
                // of 1 to 4, the alignr picks words 9 to 12 (the w[i - 7] terms), and msg2 adds
                // the s1 terms, two of which depend on words it has just made.
                const __m128i& previous = w[(g + 3) % 4];
                words = _mm_sha256msg1_epu32(words, w[(g + 1) % 4]);
                words = _mm_add_epi32(words, _mm_alignr_epi8(previous, w[(g + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(words, previous);
            }
            __m128i message = _mm_add_epi32(
                words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g])));
            // Each call does two rounds with the low two sums of message and returns the new (A,
            // B, E, F), while the old one serves as the new (C, D, G, H). The two variables
            // therefore trade roles and are back in place after the second call; the shuffle
            // between brings down the upper two sums.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// Asks the processor once and keeps the answer; initialising the static is thread-safe. SSE4.1 is
// checked as well because the compression routine uses more than the SHA instructions.
bool CpuHasSha() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSE4_1) == 0) return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0;
    }();
    return has;
}
#endif

class Sha256 {
public:
    explicit Sha256(bool useCpu) {
#if defined(GS_SHA256_CPU)
        if (useCpu && CpuHasSha()) m_compress = &CompressWithCpu;
#else
        (void)useCpu;
#endif
    }

    // Between calls m_used stays below 64. With 60 bytes held and 100 added, 4 complete the held
    // block, 64 are compressed in place and 32 are kept.
    void Add(const unsigned char* data, size_t size) {
        m_length += size;
        if (m_used > 0) {
            const size_t taken = std::min(size, m_block.size() - m_used);
            std::copy(data, data + taken, m_block.begin() + static_cast<std::ptrdiff_t>(m_used));
            m_used += taken;
            data += taken;
            size -= taken;
            if (m_used < m_block.size()) return;
            m_compress(m_state, m_block.data(), 1);
            m_used = 0;
        }
        // Whole blocks straight from the caller's bytes.
        m_compress(m_state, data, size / 64);
        std::copy(data + size / 64 * 64, data + size, m_block.begin());
        m_used = size % 64;
    }

    std::string Finish() {
        // Taken before the padding goes through Add, which raises m_length too.
        const uint64_t bits = m_length * 8;
        std::array<unsigned char, 72> tail{0x80};
        // Leaves exactly 8 bytes of a block for the length. With 3 bytes held, padding is 53 and
        // the block ends at 64; with 56 held the length no longer fits, so padding is 64 and all
        // 72 bytes of tail are used.
        const size_t padding = (m_used < 56 ? 56 : 120) - m_used;
        for (int i = 0; i < 8; ++i)
            tail[padding + static_cast<size_t>(i)] =
                static_cast<unsigned char>(bits >> (56 - 8 * i));
        Add(tail.data(), padding + 8);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        // Going from the top four bits down keeps leading zeros, so the digest is always 64
        // characters.
        for (const uint32_t word : m_state)
            for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xf];
        return hex;
    }

private:
    void (*m_compress)(State&, const unsigned char*, size_t) = &CompressPortable;
    State m_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> m_block{};
    size_t m_used = 0;
    uint64_t m_length = 0;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha(true);
    sha.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return sha.Finish();
}

std::optional<std::string> Sha256OfFile(const std::string& path, std::string& error,
                                        const std::stop_token& stop) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    Sha256 sha(true);
    std::vector<char> buffer(1 << 20);
    // A short last read sets the fail bit although it delivered bytes, so gcount decides whether
    // there is still something to add. An empty file skips the loop and gets the digest of no
    // bytes.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        sha.Add(reinterpret_cast<const unsigned char*>(buffer.data()),
                static_cast<size_t>(in.gcount()));
        if (in.eof()) break;
        // Looked at between chunks, so a stop request waits for one read of up to 1 MiB at most.
        if (stop.stop_requested()) {
            error = "stopped";
            return std::nullopt;
        }
    }
    // Reaching the end sets the fail bit as well; only bad() tells a real read error from a normal
    // finish.
    if (in.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return sha.Finish();
}

std::string Sha256HexPortable(std::string_view bytes) {
    Sha256 sha(false);
    sha.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return sha.Finish();
}

bool Sha256UsesCpuInstructions() {
#if defined(GS_SHA256_CPU)
    return CpuHasSha();
#else
    return false;
#endif
}

}  // namespace gs::platform
