// Device modes and device names of a printer set-up (see kestrum/hardcopy/printer_device_mode.h).
#include "kestrum/hardcopy/printer_device_mode.h"

#include "kestrum/hardcopy/printer_device_file.h"

#include <cstring>

namespace kestrum {

namespace {

// The field keeps room for at least one NUL, so a media name has at most 63 bytes;
// format_device_mode and parse_device_mode both refuse 64.
constexpr std::size_t kMediaField = 64;

void put16(std::string &b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A cursor over bytes that refuses to read past their end.
struct Reader {
    // A reference, so the string must outlive the reader.
    const std::string &b;
    std::size_t at = 0;
    // Goes false at the first read that does not fit and is never set again, so a caller can make
    // several reads and test it once at the end. A failed read gives 0 or an empty string and
    // leaves the position where it was.
    bool ok = true;
    uint32_t u16() {
        // The position moves only after such a check, so it stays within the string and the
        // subtraction cannot wrap, provided that the starting position is within it too.
        if (b.size() - at < 2) {
            ok = false;
            return 0;
        }
        uint32_t v = static_cast<unsigned char>(b[at]) |
                     static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
        at += 2;
        return v;
    }
    uint32_t u32() {
        // The low half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        uint32_t lo = u16();
        return lo | u16() << 16;
    }
    std::string text(std::size_t n) {
        if (b.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s = b.substr(at, n);
        at += n;
        return s;
    }
};

} // namespace

// The private part is built first because its size goes into the public part.
std::string format_device_mode(const PrinterDeviceMode &mode) {
    if (mode.media.size() >= kMediaField)
        return {};
    std::string priv = "KSDP";
    put32(priv, static_cast<uint32_t>(mode.options.size()));
    for (const auto &[name, value] : mode.options) {
        if (name.size() > 0xFFFF || value.size() > 0xFFFF)
            return {};
        put16(priv, static_cast<uint32_t>(name.size()));
        priv += name;
        put16(priv, static_cast<uint32_t>(value.size()));
        priv += value;
        // The limit is 65536 - 80 = 65456 bytes, so the size also fits its 16-bit field. Checking
        // after each option stops an oversized list early.
        if (priv.size() > kPrinterDeviceModeMax - kDeviceModePublicSize)
            return {};
    }
    std::string b = "KSDM";
    put16(b, kDeviceModePublicSize);
    put16(b, static_cast<uint32_t>(priv.size()));
    put32(b, mode.fields);
    put16(b, static_cast<uint32_t>(mode.orientation));
    put16(b, 0);
    b += mode.media;
    // Pads the name to the full 64 bytes, which brings the public part to 16 + 64 = 80.
    b.append(kMediaField - mode.media.size(), '\0');
    return b + priv;
}

bool device_mode_sizes(const std::string &bytes, uint16_t &public_size, uint16_t &private_size) {
    Reader r{bytes};
    if (r.text(4) != "KSDM")
        return false;
    public_size = static_cast<uint16_t>(r.u16());
    private_size = static_cast<uint16_t>(r.u16());
    // A public part larger than 80 bytes is accepted. parse_device_mode reads the fields it knows
    // and finds the private part by the stated size, passing over the extra bytes.
    return r.ok && public_size >= kDeviceModePublicSize && bytes.size() >= public_size;
}

bool parse_device_mode(const std::string &bytes, PrinterDeviceMode &out) {
    uint16_t pub = 0, priv = 0;
    if (!device_mode_sizes(bytes, pub, priv))
        return false;
    if (bytes.size() != pub && bytes.size() != std::size_t(pub) + priv)
        return false;
    Reader r{bytes, 8};
    PrinterDeviceMode m;
    m.fields = r.u32();
    m.orientation = static_cast<int>(r.u16());
    r.u16();
    const std::string media = r.text(kMediaField);
    // strnlen returns the full 64 when the field has no NUL, and the test below refuses that.
    const std::size_t media_length = strnlen(media.data(), media.size());
    m.media = media.substr(0, media_length);
    if (!r.ok || media_length >= kMediaField ||
        (m.orientation != kOrientationPortrait && m.orientation != kOrientationLandscape))
        return false;
    if (bytes.size() > pub) {
        Reader p{bytes, pub};
        if (p.text(4) != "KSDP")
            return false;
        const uint32_t count = p.u32();
        // The count comes from the data, so p.ok is tested in each round: a huge count ends at the
        // first option that does not fit.
        for (uint32_t k = 0; k < count && p.ok; ++k) {
            std::string name = p.text(p.u16());
            std::string value = p.text(p.u16());
            if (p.ok)
                m.options.emplace_back(std::move(name), std::move(value));
        }
        // Bytes left over after the last option are refused as well.
        if (!p.ok || p.at != bytes.size())
            return false;
    }
    // Assigned only here, so a refused device mode leaves out unchanged.
    out = std::move(m);
    return true;
}

std::string format_device_names(const PrinterDeviceNames &names) {
    // The header of four 16-bit numbers takes 8 bytes. For the names "a", "bc" and "d" the offsets
    // are 8, 10 and 13, and the whole is 15 bytes.
    const std::size_t driver = 8, device = driver + names.driver.size() + 1,
                      port = device + names.device.size() + 1;
    if (port + names.port.size() + 1 > 0xFFFF)
        return {};
    std::string b;
    put16(b, static_cast<uint32_t>(driver));
    put16(b, static_cast<uint32_t>(device));
    put16(b, static_cast<uint32_t>(port));
    put16(b, 0);
    for (const std::string *s : {&names.driver, &names.device, &names.port}) {
        b += *s;
        b += '\0';
    }
    return b;
}

bool parse_device_names(const std::string &bytes, PrinterDeviceNames &out) {
    Reader r{bytes};
    // The elements of a braced list are evaluated from left to right, so the three reads follow
    // the order of the bytes.
    const uint32_t offsets[3] = {r.u16(), r.u16(), r.u16()};
    if (!r.ok)
        return false;
    std::string got[3];
    for (int k = 0; k < 3; ++k) {
        // An offset may not point into the header or beyond the data. The names may otherwise lie
        // in any order, since each is found by its own offset and ended by its own NUL.
        if (offsets[k] < 8 || offsets[k] >= bytes.size())
            return false;
        const std::size_t end = bytes.find('\0', offsets[k]);
        if (end == std::string::npos)
            return false;
        got[k] = bytes.substr(offsets[k], end - offsets[k]);
    }
    out = PrinterDeviceNames{got[0], got[1], got[2]};
    return true;
}

} // namespace kestrum
