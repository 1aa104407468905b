/*
 * Implements a byte-wise Huffman container and its stored fallback. encode counts byte values,
 * buildCodes turns the counts into a prefix code, and writeCompressed lays out an 11-byte header,
 * the value/length pairs, the packed code bits and the packed data. When coding gains nothing, the
 * output is a 4-byte marker followed by the raw bytes. decode recognises either form and rebuilds
 * the code tree, refusing malformed tables. It decodes through a 12-bit look-up table or a byte
 * substitution, then checks the output's exclusive-or against the header. Progress reaches the
 * caller through Tracker as whole percentages.
 */
#include "safety/Huffman.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace dorudi::he3 {

// Requests of 4 MiB and more are aligned to 2 MiB and, where the platform offers it, marked for
// huge pages. Smaller ones use malloc, with 0 bytes raised to 1 so a null return can only mean
// failure. Both kinds go back through releaseBuffer, since free also releases posix_memalign
// memory. Failure throws bad_alloc instead of returning null.
void* allocateBuffer(std::size_t bytes) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (bytes >= 2 * kHuge) {
        void* p = nullptr;
        if (posix_memalign(&p, kHuge, bytes) != 0)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // madvise is only advice: its result is not checked and the buffer is usable either way.
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        return p;
    }
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void releaseBuffer(void* p) noexcept { std::free(p); }

namespace {

constexpr std::uint8_t kMagic[3] = {72, 69, 51};  // "HE3"
constexpr std::uint8_t kStored[3] = {72, 69, 48}; // "HE0"
// Header layout: 3 marker bytes, one fixed byte, the checksum byte, the 32-bit little-endian
// length and the 16-bit symbol count, 3 + 1 + 1 + 4 + 2 = 11 bytes.
constexpr std::size_t kHeader = 11;
// Chunks are also where encode folds its partial counts, which keeps every 32-bit partial count
// far below overflow.
constexpr std::size_t kChunk = std::size_t{1} << 20; // progress is looked at between chunks

const char* const kDecodeSource = "clsHuffman.Decode()";

// Every structural fault found by decode reports the same number and source, with its reason in
// brackets, e.g. "The data might be corrupted (a code length is 0)".
Error corrupt(const char* why) {
    return Error{kErrorNumber, kDecodeSource, std::string("The data might be corrupted (") + why + ")"};
}

// Raises each rounded percentage once, and never 0.
class Tracker {
public:
    // Keeps only a reference to the callback, so the Progress must outlive the Tracker; samples
    // and finish do nothing when the callback is empty.
    explicit Tracker(const Progress& cb) : m_cb(cb) {}
    bool active() const { return static_cast<bool>(m_cb); }
    void raise(double value) {
        // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Since m_last starts at
        // 0, a value that rounds to 0 is never reported.
        const int p = static_cast<int>(std::nearbyint(value)); // halves to even
        if (p != m_last) {
            m_last = p;
            m_cb(p);
        }
    }
    // Samples taken at every index in [from, to) that is a multiple of step.
    void samples(std::size_t from, std::size_t to, std::size_t step, std::size_t total, double scale,
                 double offset) {
        if (!m_cb || total == 0)
            return;
        // The first index is from rounded up to a multiple of step: from 25,000 with step 10,000
        // starts at 30,000. With total 1,000,000, scale 88 and offset 12, that index gives 14.64,
        // reported as 15.
        for (std::size_t i = (from + step - 1) / step * step; i < to; i += step)
            raise(static_cast<double>(i) / static_cast<double>(total) * scale + offset);
    }
    void finish() {
        // Makes the last report 100, exactly once, even when the samples stopped short of it.
        if (m_cb && m_last != 100)
            raise(100);
    }

private:
    const Progress& m_cb;
    int m_last = 0;
};

inline void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Whole 8-byte words are xored into a 64-bit accumulator and folded lane by lane at the end. This
// equals xoring byte by byte, because xor ignores which lane a byte lands in. The chunk size is a
// multiple of 8, so only the last chunk leaves a tail for the narrow loop.
std::uint8_t xorAll(const std::uint8_t* p, std::size_t n, Tracker* tracker, double scale, double offset) {
    std::uint64_t wide = 0;
    std::uint8_t narrow = 0;
    for (std::size_t start = 0; start < n; start += kChunk) {
        const std::size_t end = std::min(n, start + kChunk);
        if (tracker)
            tracker->samples(start, end, 10000, n, scale, offset);
        std::size_t i = start;
        for (; i + 8 <= end; i += 8)
            wide ^= load64(p + i);
        for (; i < end; ++i)
            narrow ^= p[i];
    }
    for (int s = 0; s < 8; ++s)
        narrow ^= static_cast<std::uint8_t>(wide >> (8 * s));
    return narrow;
}

// Appends LSB-first bit strings; the buffer keeps 8 spare bytes for whole-word stores.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : m_out(out) {}
    // Adds n bits without writing; the caller keeps the total under 64 between flushes.
    inline void append(std::uint64_t value, int n) {
        // value must have no bits set above n, or they would spill into the next code. After a
        // flush at most 7 bits remain, so four 14-bit codes reach at most 63 bits.
        m_acc |= value << m_bits;
        m_bits += n;
    }
    // Writes the whole bytes gathered so far; at most 7 bits stay behind.
    inline void flush() {
        // All 8 accumulator bytes are stored even when fewer are whole, which is why the buffer
        // needs 8 spare bytes past the data; the partial bytes are rewritten by the next store.
        store64(m_out, m_acc);
        const int bytes = m_bits >> 3;
        m_out += bytes;
        // Shifting a 64-bit value by 64 is undefined in C++, so a full word is cleared directly.
        m_acc = bytes == 8 ? 0 : m_acc >> (bytes * 8);
        m_bits &= 7;
    }
    // n <= 32
    inline void put(std::uint64_t value, int n) {
        append(value, n);
        flush();
    }
    void put(const detail::Code& code) {
        // Codes longer than 32 bits go out in 32-bit pieces. done runs 0, 32, 64 and so on, so
        // each piece is the low or high half of one 64-bit word of the code; a 40-bit code goes
        // out as 32 bits, then 8.
        for (int done = 0; done < code.length; done += 32) {
            const int n = std::min(32, code.length - done);
            const std::uint64_t word = code.bits[static_cast<std::size_t>(done) / 64] >> (done % 64);
            put(word & ((std::uint64_t{1} << n) - 1), n);
        }
    }
    // Ends the string on a whole byte; the spare high bits are already 0.
    std::uint8_t* finish() {
        // After a flush at most 7 bits remain, so one more byte holds them; the store writes 8
        // bytes, but only the first counts.
        if (m_bits) {
            store64(m_out, m_acc);
            ++m_out;
        }
        m_acc = 0;
        m_bits = 0;
        return m_out;
    }

private:
    std::uint8_t* m_out;
    std::uint64_t m_acc = 0;
    int m_bits = 0;
};

// The stored form is the marker, one fixed byte, then the input unchanged, so an empty input gives
// just these 4 bytes. The reused buffer is resized, and every byte of it is then overwritten.
Bytes storedForm(std::span<const std::uint8_t> input, Bytes out) {
    out.resize(input.size() + 4);
    std::memcpy(out.data(), kStored, 3);
    out[3] = 13;
    if (!input.empty())
        std::memcpy(out.data() + 4, input.data(), input.size());
    return out;
}

} // namespace

namespace detail {

CodeTable buildCodes(const Counts& counts) {
    // Leaves for the byte values that occur come first, in ascending value order, then one inner
    // node per merge; parent -1 marks a node not yet merged.
    struct Node {
        int parent = -1, right = -1, left = -1, value = -1;
        std::uint64_t weight = 0;
    };
    std::vector<Node> nodes;
    nodes.reserve(512);
    for (int v = 0; v < 256; ++v)
        if (counts[static_cast<std::size_t>(v)])
            nodes.push_back(Node{-1, -1, -1, v, counts[static_cast<std::size_t>(v)]});

    CodeTable codes{};
    if (nodes.empty())
        return codes;

    // Each pass merges the two lightest unmerged nodes, so n leaves take n-1 passes and the last
    // node pushed is the root. A single occurring value never merges: it is the root itself and
    // gets a code of length 0, which encode then sends to the stored form.
    std::size_t orphans = nodes.size();
    while (orphans > 1) {
        int first = -1, second = -1;
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            const Node& n = nodes[static_cast<std::size_t>(i)];
            if (n.parent != -1)
                continue;
            // The scan keeps the two lightest orphans seen so far. A lighter node replaces second
            // when second is strictly heavier than first, and first otherwise; ties keep the
            // earlier index. First becomes the left child (bit 0) and second the right (bit 1), so
            // the exact bytes written depend on this order. Example: weights a=2, b=1 give a the
            // code 0 and b the code 1.
            if (first < 0) {
                first = i;
                continue;
            }
            if (second < 0) {
                second = i;
                continue;
            }
            const std::uint64_t w = n.weight;
            const std::uint64_t w1 = nodes[static_cast<std::size_t>(first)].weight;
            const std::uint64_t w2 = nodes[static_cast<std::size_t>(second)].weight;
            if (w < w1) {
                if (w < w2 && w1 < w2)
                    second = i;
                else
                    first = i;
            } else if (w < w2) {
                second = i;
            }
        }
        const int id = static_cast<int>(nodes.size());
        nodes.push_back(Node{-1, second, first, -1,
                             nodes[static_cast<std::size_t>(first)].weight +
                                 nodes[static_cast<std::size_t>(second)].weight});
        nodes[static_cast<std::size_t>(first)].parent = id;
        nodes[static_cast<std::size_t>(second)].parent = id;
        --orphans;
    }

    // Depth first from the root, left before right.
    struct Visit {
        int node;
        Code path;
    };
    std::vector<Visit> stack;
    stack.push_back({static_cast<int>(nodes.size()) - 1, Code{}});
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        const Node& n = nodes[static_cast<std::size_t>(v.node)];
        if (n.value >= 0) {
            codes[static_cast<std::size_t>(n.value)] = v.path;
            continue;
        }
        // Bit i of a code is the step taken at depth i. Going right sets that bit to 1; going left
        // only lengthens the path, since a copied path has no bits set at or above its length.
        Code right = v.path;
        right.setBit(right.length);
        ++right.length;
        Code left = v.path;
        ++left.length;
        // Right is pushed before left so that left is popped first.
        stack.push_back({n.right, right});
        stack.push_back({n.left, left});
    }
    return codes;
}

} // namespace detail

namespace {

Bytes writeCompressed(std::span<const std::uint8_t> input, const detail::Counts& counts,
                      const detail::CodeTable& codes, Tracker& tracker, Bytes out) {
    // This first pass sizes the output exactly: header, two bytes per symbol, packed code bits,
    // packed data, plus 8 bytes for BitWriter's whole-word stores. The 8 spare bytes are trimmed
    // at the end.
    const std::size_t length = input.size();
    int symbols = 0;
    std::uint64_t tableBits = 0, dataBits = 0;
    int maxLength = 0;
    bool allEight = true;
    for (std::size_t v = 0; v < 256; ++v) {
        if (!counts[v])
            continue;
        ++symbols;
        tableBits += codes[v].length;
        dataBits += counts[v] * codes[v].length;
        maxLength = std::max<int>(maxLength, codes[v].length);
        allEight = allEight && codes[v].length == 8;
    }
    const std::size_t tableBytes = (tableBits + 7) / 8;
    const std::size_t dataBytes = (dataBits + 7) / 8;
    out.resize(kHeader + 2 * static_cast<std::size_t>(symbols) + tableBytes + dataBytes + 8);

    // The exclusive or of all bytes follows from the counts: a value counts when it occurs an odd number of
    // times.
    std::uint8_t checksum = 0;
    // Example: for input 5, 5, 3 the count of 5 is even and the count of 3 is odd, so the checksum
    // is 3, which equals 5 xor 5 xor 3.
    for (std::size_t v = 0; v < 256; ++v)
        if (counts[v] & 1)
            checksum ^= static_cast<std::uint8_t>(v);
    // The header stage samples nothing of its own; the whole 7 to 12 percent band is raised here
    // at once.
    tracker.samples(0, length, 10000, length, 5, 7);
    std::uint8_t* p = out.data();
    std::memcpy(p, kMagic, 3);
    p[3] = 13;
    p[4] = checksum;
    // encode has already refused inputs above the signed 32-bit maximum, so the length fits this
    // field; decode reads it back as signed.
    const auto len32 = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        p[5 + i] = static_cast<std::uint8_t>(len32 >> (8 * i));
    // 256 symbols need 9 bits, hence two bytes, little-endian.
    p[9] = static_cast<std::uint8_t>(symbols & 0xff);
    p[10] = static_cast<std::uint8_t>(symbols >> 8);
    p += kHeader;
    // Pairs and code bits both go in ascending value order. decode reads the code bits in the
    // order of the pairs, so the two orders must match.
    for (std::size_t v = 0; v < 256; ++v) {
        if (!counts[v])
            continue;
        *p++ = static_cast<std::uint8_t>(v);
        *p++ = codes[v].length;
    }

    BitWriter table(p);
    for (std::size_t v = 0; v < 256; ++v)
        if (counts[v])
            table.put(codes[v]);
    // The data starts on a whole byte after the code bits.
    p = table.finish();

    const std::uint8_t* in = input.data();
    // buildCodes always builds a full tree, so all codes being 8 bits long means all 256 values
    // occur at depth 8. Each code's low byte is then its output byte, and no bit packing is
    // needed.
    if (allEight) {
        // Every code is one byte long: a plain substitution, byte for byte.
        std::array<std::uint8_t, 256> sub{};
        for (std::size_t v = 0; v < 256; ++v)
            sub[v] = static_cast<std::uint8_t>(codes[v].bits[0]);
        for (std::size_t start = 0; start < length; start += kChunk) {
            const std::size_t end = std::min(length, start + kChunk);
            tracker.samples(start, end, 10000, length, 88, 12);
            for (std::size_t i = start; i < end; ++i)
                p[i] = sub[in[i]];
        }
        p += length;
    } else if (maxLength <= 14) {
        // Four codes of at most 14 bits fit the 64-bit gatherer between writes.
        std::array<std::uint64_t, 256> word{};
        std::array<std::uint8_t, 256> bits{};
        for (std::size_t v = 0; v < 256; ++v) {
            word[v] = codes[v].bits[0];
            bits[v] = codes[v].length;
        }
        BitWriter data(p);
        for (std::size_t start = 0; start < length; start += kChunk) {
            const std::size_t end = std::min(length, start + kChunk);
            tracker.samples(start, end, 10000, length, 88, 12);
            std::size_t i = start;
            // Four codes per flush: at most 14 bits each plus at most 7 left over keeps the
            // accumulator at 63 bits or fewer.
            for (; i + 4 <= end; i += 4) {
                data.append(word[in[i]], bits[in[i]]);
                data.append(word[in[i + 1]], bits[in[i + 1]]);
                data.append(word[in[i + 2]], bits[in[i + 2]]);
                data.append(word[in[i + 3]], bits[in[i + 3]]);
                data.flush();
            }
            for (; i < end; ++i)
                data.put(word[in[i]], bits[in[i]]);
        }
        p = data.finish();
    } else if (maxLength <= 32) {
        // One code per flush: 32 bits plus at most 7 left over stays under 64.
        std::array<std::uint32_t, 256> word{};
        std::array<std::uint8_t, 256> bits{};
        for (std::size_t v = 0; v < 256; ++v) {
            word[v] = static_cast<std::uint32_t>(codes[v].bits[0]);
            bits[v] = codes[v].length;
        }
        BitWriter data(p);
        for (std::size_t start = 0; start < length; start += kChunk) {
            const std::size_t end = std::min(length, start + kChunk);
            tracker.samples(start, end, 10000, length, 88, 12);
            for (std::size_t i = start; i < end; ++i)
                data.put(word[in[i]], bits[in[i]]);
        }
        p = data.finish();
    } else {
        // Codes over 32 bits are split into 32-bit pieces by put(Code), so any code length is
        // written here.
        BitWriter data(p);
        for (std::size_t start = 0; start < length; start += kChunk) {
            const std::size_t end = std::min(length, start + kChunk);
            tracker.samples(start, end, 10000, length, 88, 12);
            for (std::size_t i = start; i < end; ++i)
                data.put(codes[in[i]]);
        }
        p = data.finish();
    }
    // Trims the spare bytes and any rounding slack, leaving only the bytes actually written.
    out.resize(static_cast<std::size_t>(p - out.data()));
    tracker.finish();
    return out;
}

} // namespace

namespace detail {
Bytes writeCompressed(std::span<const std::uint8_t> input, const Counts& counts, const CodeTable& codes,
                      const Progress& progress) {
    // Runs the layout step with the counts and codes the caller supplies, into a fresh buffer. It
    // skips the stored-form choice that encode makes.
    Tracker tracker(progress);
    return he3::writeCompressed(input, counts, codes, tracker, {});
}
} // namespace detail

Outcome encode(std::span<const std::uint8_t> input, const Progress& progress, Bytes reuse) {
    // An empty input is stored as 4 bytes: the marker and the fixed byte.
    if (input.empty())
        return {true, storedForm(input, std::move(reuse)), {}};
    // The header's length field and decode's signed reading of it cap the input at 2,147,483,647
    // bytes.
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return {false,
                {},
                Error{kErrorNumber, "clsHuffman.Encode()",
                      "The data is too large for the backup container (more than 2147483647 bytes)"}};

    Tracker tracker(progress);
    const std::size_t length = input.size();
    // Four tables side by side avoid stalls on runs of one byte value.
    std::array<std::array<std::uint32_t, 256>, 4> partial{};
    detail::Counts counts{};
    const std::uint8_t* in = input.data();
    for (std::size_t start = 0; start < length; start += kChunk) {
        const std::size_t end = std::min(length, start + kChunk);
        tracker.samples(start, end, 1000, length, 7, 0);
        std::size_t i = start;
        for (; i + 8 <= end; i += 8) {
            const std::uint64_t v = load64(in + i);
            ++partial[0][v & 0xff];
            ++partial[1][(v >> 8) & 0xff];
            ++partial[2][(v >> 16) & 0xff];
            ++partial[3][(v >> 24) & 0xff];
            ++partial[0][(v >> 32) & 0xff];
            ++partial[1][(v >> 40) & 0xff];
            ++partial[2][(v >> 48) & 0xff];
            ++partial[3][v >> 56];
        }
        for (; i < end; ++i)
            ++partial[0][in[i]];
        // Partial counts are folded into the 64-bit counts and zeroed every chunk, so no 32-bit
        // partial ever counts more than 1 MiB of bytes.
        for (auto& t : partial) {
            for (std::size_t v = 0; v < 256; ++v)
                counts[v] += t[v];
            t.fill(0);
        }
    }

    const detail::CodeTable codes = detail::buildCodes(counts);
    // Only the data bits are weighed, not the header or the table. For "aab", a gets code 0 and b
    // gets code 1, giving 3 data bits in 1 byte, fewer than the 3 input bytes. So it is coded,
    // although header, pairs and table make the container 17 bytes.
    std::uint64_t dataBits = 0;
    for (std::size_t v = 0; v < 256; ++v)
        dataBits += counts[v] * codes[v].length;
    const std::uint64_t dataBytes = (dataBits + 7) / 8;
    // Stored when coding gains nothing; also when the bit count would not fit the
    // format's signed 32-bit reader.
    if (dataBytes == 0 || dataBytes > length || dataBits >= (std::uint64_t{1} << 31)) {
        // dataBytes is 0 only when one value fills the whole input, because its code has length 0.
        Outcome o{true, storedForm(input, std::move(reuse)), {}};
        tracker.finish();
        return o;
    }
    return {true, writeCompressed(input, counts, codes, tracker, std::move(reuse)), {}};
}

Outcome decode(std::span<const std::uint8_t> in, const Progress& progress, Bytes reuse) {
    Tracker tracker(progress);
    // The stored marker is tested first. Its payload is returned as is, with no length or checksum
    // to test.
    if (in.size() >= 4 && std::memcmp(in.data(), kStored, 3) == 0 && in[3] == 13)
        return {true, Bytes(in.begin() + 4, in.end()), {}};
    if (in.size() < 4 || std::memcmp(in.data(), kMagic, 3) != 0 || in[3] != 13)
        return {false,
                {},
                Error{kErrorNumber, "HuffmanDecode()",
                      "The data either was not compressed with HE3 or is corrupt (identification string not "
                      "found)"}};
    if (in.size() < kHeader)
        return {false, {}, corrupt("the container is cut short")};

    const std::uint8_t checksum = in[4];
    // The length is read little-endian and taken as signed, so a set top bit gives a negative
    // value, refused below. The symbol count is likewise read as signed 16 bits.
    const std::int32_t length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(in[5]) | (static_cast<std::uint32_t>(in[6]) << 8) |
        (static_cast<std::uint32_t>(in[7]) << 16) | (static_cast<std::uint32_t>(in[8]) << 24));
    const int symbols = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[9] | (in[10] << 8)));
    // A zero length succeeds with empty output before the symbols, the table or the checksum are
    // looked at.
    if (length == 0)
        return {true, {}, {}};
    if (length < 0)
        return {false, {}, corrupt("the uncompressed length is out of range")};
    // A coded container has at least 2 values, since encode stores single-value inputs, and at
    // most 256.
    if (symbols < 2 || symbols > 256)
        return {false, {}, corrupt("the number of byte values is out of range")};
    const std::size_t pairsEnd = kHeader + 2 * static_cast<std::size_t>(symbols);
    if (in.size() < pairsEnd)
        return {false, {}, corrupt("the container is cut short")};

    std::array<int, 256> codeLength{};
    std::array<int, 256> order{};
    std::size_t tableBits = 0;
    // order keeps the pairs' sequence, which is also the sequence of the code bits that follow
    // them. Zero lengths and duplicate values are refused here.
    for (int s = 0; s < symbols; ++s) {
        const int value = in[kHeader + 2 * static_cast<std::size_t>(s)];
        const int len = in[kHeader + 2 * static_cast<std::size_t>(s) + 1];
        if (len == 0)
            return {false, {}, corrupt("a code length is 0")};
        if (codeLength[static_cast<std::size_t>(value)])
            return {false, {}, corrupt("a byte value has two codes")};
        codeLength[static_cast<std::size_t>(value)] = len;
        order[static_cast<std::size_t>(s)] = value;
        tableBits += static_cast<std::size_t>(len);
    }
    const std::size_t tableEnd = pairsEnd + (tableBits + 7) / 8;
    if (in.size() < tableEnd)
        return {false, {}, corrupt("the container is cut short")};

    // The decoding tree: node 0 is the root; child < 0 means none.
    struct Node {
        std::int32_t child[2] = {-1, -1};
        std::int32_t value = -1;
    };
    // Each code bit adds at most one node, so tableBits + 1 nodes always suffice and the vector
    // stays within its reservation.
    std::vector<Node> tree(1);
    tree.reserve(tableBits + 1);
    {
        std::vector<detail::Code> codes(256);
        std::size_t bit = 0;
        for (int s = 0; s < symbols; ++s) {
            const int value = order[static_cast<std::size_t>(s)];
            detail::Code& c = codes[static_cast<std::size_t>(value)];
            c.length = static_cast<std::uint8_t>(codeLength[static_cast<std::size_t>(value)]);
            // Code bits are read LSB-first from the table region and run on across codes without
            // byte alignment: bit b sits in byte b/8 at position b%8.
            for (int i = 0; i < c.length; ++i, ++bit)
                if ((in[pairsEnd + bit / 8] >> (bit % 8)) & 1u)
                    c.setBit(i);
        }
        for (int value = 0; value < 256; ++value) {
            const detail::Code& c = codes[static_cast<std::size_t>(value)];
            if (!c.length)
                continue;
            // Inserting each code into the trie refuses two faults. A path that runs through a
            // leaf means an earlier code is a prefix of this one. A path that ends on an existing
            // node means this code is a prefix of, or equal to, another. The tree may still be
            // incomplete: some bit patterns then lead nowhere, which decoding reports as a code
            // leading outside the tree.
            std::int32_t node = 0;
            for (int i = 0; i < c.length; ++i) {
                if (tree[static_cast<std::size_t>(node)].value >= 0)
                    return {false, {}, corrupt("the code table is not a prefix code")};
                const int b = c.bit(i);
                std::int32_t next = tree[static_cast<std::size_t>(node)].child[b];
                if (next < 0) {
                    next = static_cast<std::int32_t>(tree.size());
                    tree.push_back(Node{});
                    tree[static_cast<std::size_t>(node)].child[b] = next;
                }
                node = next;
            }
            Node& leaf = tree[static_cast<std::size_t>(node)];
            if (leaf.value >= 0 || leaf.child[0] >= 0 || leaf.child[1] >= 0)
                return {false, {}, corrupt("the code table is not a prefix code")};
            leaf.value = value;
        }
    }

    const std::uint8_t* data = in.data() + tableEnd;
    const std::size_t dataBytes = in.size() - tableEnd;
    const std::uint64_t totalBits = static_cast<std::uint64_t>(dataBytes) * 8;
    int minLength = 256, maxLength = 0;
    // All-eight decoding needs all 256 values, so that every 8-bit pattern is some value's code.
    bool allEight = symbols == 256;
    for (int v = 0; v < 256; ++v) {
        const int len = codeLength[static_cast<std::size_t>(v)];
        if (!len)
            continue;
        minLength = std::min(minLength, len);
        maxLength = std::max(maxLength, len);
        allEight = allEight && len == 8;
    }
    // Each output byte takes at least the shortest code: a length the data cannot
    // hold is refused before anything is allocated for it.
    if (static_cast<std::uint64_t>(length) * static_cast<std::uint64_t>(minLength) > totalBits)
        return {false, {}, corrupt("the container is cut short")};

    // Past the check above, length times the shortest code fits the data. For 1,000,000 bytes with
    // a 3-bit shortest code, at least 375,000 data bytes exist; in the all-eight case at least
    // length bytes exist, so data[i] below stays in range.
    const std::size_t outLength = static_cast<std::size_t>(length);
    Bytes out = std::move(reuse);
    out.resize(outLength);
    std::uint8_t* o = out.data();
    // Decode progress covers 0 to 89 percent by input position, counted over the whole container
    // including header and table; xorAll then covers 89 to 100.
    auto inputSamples = [&](std::size_t fromByte, std::size_t toByte) {
        // Positions are counted from 1 over the whole container.
        if (tracker.active())
            tracker.samples(tableEnd + fromByte + 1, tableEnd + toByte + 1, 10000, in.size(), 89, 0);
    };

    if (allEight) {
        // In a full depth-8 tree every 8-bit pattern ends on a leaf, so the inverted table has no
        // gaps.
        std::array<std::uint8_t, 256> sub{};
        // Invert the substitution by walking each of the 256 byte patterns.
        for (int pattern = 0; pattern < 256; ++pattern) {
            std::int32_t node = 0;
            for (int i = 0; i < 8; ++i)
                node = tree[static_cast<std::size_t>(node)].child[(pattern >> i) & 1];
            sub[static_cast<std::size_t>(pattern)] =
                static_cast<std::uint8_t>(tree[static_cast<std::size_t>(node)].value);
        }
        for (std::size_t start = 0; start < outLength; start += kChunk) {
            const std::size_t end = std::min(outLength, start + kChunk);
            inputSamples(start, end);
            for (std::size_t i = start; i < end; ++i)
                o[i] = sub[data[i]];
        }
    } else {
        // A table over the next kPeek bits gives up to two bytes whose codes fit in
        // them, or the inner node reached, from which longer codes walk the tree.
        // Entry: bits 0-4 bits used, 5-6 kind, 7 two bytes, then for bytes: 8-15 the
        // first, 16-23 the second, 24-28 the first one's code length; for an inner
        // node: 8-31 the node.
        constexpr int kPeek = 12;
        constexpr std::uint32_t kMask = (1u << kPeek) - 1;
        enum : std::uint32_t { kLeaf = 0, kInner = 1, kOutside = 2 };
        constexpr std::uint32_t kKindBits = 3u << 5;
        struct Walk {
            std::uint32_t kind;
            std::uint32_t depth; // bits used (leaf), bits walked (inner), index of the failing bit (outside)
            std::int32_t node;
        };
        // walk follows up to available bits of pattern, LSB-first, from the root. It returns
        // kOutside when a child is missing, with depth set to the failing bit's index, and kLeaf
        // with the number of bits used. It returns kInner when the bits run out inside the tree.
        auto walk = [&](std::uint32_t pattern, std::uint32_t available) {
            std::int32_t node = 0;
            for (std::uint32_t depth = 0; depth < available; ++depth) {
                node = tree[static_cast<std::size_t>(node)].child[(pattern >> depth) & 1];
                if (node < 0)
                    return Walk{kOutside, depth, 0};
                if (tree[static_cast<std::size_t>(node)].value >= 0)
                    return Walk{kLeaf, depth + 1, node};
            }
            return Walk{kInner, available, node};
        };
        // 4096 entries, one for each 12-bit pattern.
        std::vector<std::uint32_t> table(std::size_t{1} << kPeek);
        for (std::uint32_t pattern = 0; pattern <= kMask; ++pattern) {
            const Walk first = walk(pattern, kPeek);
            if (first.kind == kOutside) {
                table[pattern] = (kOutside << 5) | first.depth;
                continue;
            }
            if (first.kind == kInner) {
                table[pattern] = (static_cast<std::uint32_t>(first.node) << 8) | (kInner << 5) | first.depth;
                continue;
            }
            // After a leaf, the remaining bits are walked again from the root, and a second byte
            // is recorded only when its whole code also fits in the 12 bits. Example with a = 0
            // and b = 1, one bit each: a pattern whose low bits are 0 then 1 gives first a, second
            // b, 2 bits used, the two-byte flag set and a first length of 1. kLeaf is 0, so leaf
            // entries have zero kind bits, which is what the fast loop tests.
            const auto sym1 = static_cast<std::uint32_t>(tree[static_cast<std::size_t>(first.node)].value);
            std::uint32_t entry = (first.depth << 24) | (sym1 << 8) | first.depth;
            const Walk second = walk(pattern >> first.depth, kPeek - first.depth);
            if (second.kind == kLeaf) {
                const auto sym2 =
                    static_cast<std::uint32_t>(tree[static_cast<std::size_t>(second.node)].value);
                entry = (first.depth << 24) | (sym2 << 16) | (sym1 << 8) | (1u << 7) |
                        (first.depth + second.depth);
            }
            table[pattern] = entry;
        }

        std::uint64_t bitpos = 0;
        std::size_t produced = 0;
        auto bitAt = [&](std::uint64_t pos) { return (data[pos >> 3] >> (pos & 7)) & 1u; };
        // Slow step for one byte at any position: bounds checked, any code length.
        auto slowStep = [&]() -> const char* {
            // Only the bytes that exist are copied into a zeroed buffer, so bits past the end read
            // as 0. Each outcome is then checked against totalBits.
            const std::size_t byte = static_cast<std::size_t>(bitpos >> 3);
            const std::size_t avail = std::min<std::size_t>(8, dataBytes - std::min(dataBytes, byte));
            std::uint8_t buf[8] = {};
            std::memcpy(buf, data + byte, avail);
            const std::uint64_t peek = load64(buf) >> (bitpos & 7);
            const std::uint32_t e = table[peek & kMask];
            // For an outside entry, a failing bit inside the data means a bad code. A failing bit
            // past the end only means the zeros read in for missing bits went astray.
            const std::uint32_t kind = (e >> 5) & 3;
            if (kind == kOutside)
                return bitpos + (e & 31) < totalBits ? "a code leads outside the tree"
                                                     : "the container is cut short";
            if (kind == kLeaf) {
                // Only the first byte's code length (bits 24-28) is consumed, even for a two-byte
                // entry, so this step produces exactly one byte.
                bitpos += (e >> 24) & 31;
                if (bitpos > totalBits)
                    return "the container is cut short";
                o[produced++] = static_cast<std::uint8_t>(e >> 8);
                return nullptr;
            }
            if (bitpos + kPeek > totalBits)
                return "the container is cut short";
            // An inner entry stands for all 12 bits, checked above to be real data; the walk then
            // goes on one bounds-checked bit at a time.
            std::int32_t node = static_cast<std::int32_t>(e >> 8);
            std::uint64_t pos = bitpos + kPeek;
            while (tree[static_cast<std::size_t>(node)].value < 0) {
                if (pos >= totalBits)
                    return "the container is cut short";
                node = tree[static_cast<std::size_t>(node)].child[bitAt(pos++)];
                if (node < 0)
                    return "a code leads outside the tree";
            }
            bitpos = pos;
            o[produced++] = static_cast<std::uint8_t>(tree[static_cast<std::size_t>(node)].value);
            return nullptr;
        };

        // Count of input bytes already reported to progress, so each chunk samples only the new
        // span.
        std::size_t reported = 0;
        while (produced < outLength) {
            const std::size_t chunkEnd = std::min(outLength, produced + kChunk);
            // Fast loop: while 8 whole bytes can be read, four look-ups of up to two
            // bytes each per load (4 x 12 bits stay within the 57 bits a load gives).
            bool stuck = false;
            // The loop needs 8 bytes of output room, because each look-up stores two bytes even
            // when it yields one. It also needs 8 readable input bytes for the 64-bit load.
            while (!stuck && produced + 8 <= chunkEnd && (bitpos >> 3) + 8 <= dataBytes) {
                std::uint64_t peek = load64(data + (bitpos >> 3)) >> (bitpos & 7);
                unsigned used = 0;
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t e = table[peek & kMask];
                    // An inner or outside entry ends the fast loop. Bits used by earlier look-ups
                    // from this load are still added below.
                    if (e & kKindBits) {
                        stuck = true;
                        break;
                    }
                    const auto pair = static_cast<std::uint16_t>(e >> 8);
                    // When the entry yields only one byte, the second stored byte lands one
                    // position ahead and is overwritten later. The room check keeps that position
                    // inside the output.
                    std::memcpy(o + produced, &pair, 2);
                    produced += 1 + ((e >> 7) & 1);
                    used += e & 31;
                    peek >>= (e & 31);
                }
                bitpos += used;
            }
            // Long codes, the last bytes of the data and the chunk's end go one at a time.
            if (produced < chunkEnd) {
                // At most 4 bytes go the slow way before the fast loop is tried again, so one long
                // code does not push the rest of the chunk onto the slow path.
                const std::size_t stop = std::min(chunkEnd, produced + 4);
                while (produced < stop)
                    if (const char* why = slowStep())
                        return {false, {}, corrupt(why)};
            }
            // Progress is reported only at chunk ends, on the input bytes consumed so far, rounded
            // up.
            if (tracker.active() && produced == chunkEnd) {
                const std::size_t readBytes = static_cast<std::size_t>((bitpos + 7) >> 3);
                inputSamples(reported, readBytes);
                reported = readBytes;
            }
        }
    }

    // The checksum is computed over the whole decoded output and must equal the header's byte, or
    // the result is refused even though every code decoded.
    const std::uint8_t sum = xorAll(o, outLength, tracker.active() ? &tracker : nullptr, 11, 89);
    if (sum != checksum)
        return {false,
                {},
                Error{kErrorNumber, kDecodeSource,
                      "The data might be corrupted (checksum did not match expected value)"}};
    tracker.finish();
    return {true, std::move(out), {}};
}

} // namespace dorudi::he3
