// The yardstick of bench_catalogue_scale: plain C++ that does the least any client must do with a
// line list. It reads the answer as the service sent it (GBK), decodes it once with iconv into
// UTF-8, splits it into lines and "name=address,rate,l2tp,kind" fields as views, and prints each
// area's name and each line's fields, one line each.
//   catalogue-baseline ANSWER_FILE [CODE_PAGE]
#include <iconv.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string readFile(const char *path)
{
    std::string bytes;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(std::size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// The UTF-8 text in a buffer of the largest size it can take; only what is written is touched.
struct Text {
    std::unique_ptr<char, decltype(&std::free)> data{nullptr, &std::free};
    std::size_t size = 0;
};

bool decode(const std::string &in, const char *codePage, Text *out)
{
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == iconv_t(-1))
        return false;
    const std::size_t capacity = in.size() * 2 + 16;
    out->data.reset(static_cast<char *>(std::malloc(capacity)));
    char *src = const_cast<char *>(in.data());
    std::size_t srcLeft = in.size();
    char *dst = out->data.get();
    std::size_t dstLeft = capacity;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == std::size_t(-1)) {
            // A byte the code page cannot read: skip it, as a lenient decoder would.
            ++src;
            --srcLeft;
        }
    }
    out->size = capacity - dstLeft;
    iconv_close(cd);
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

struct Line {
    std::string_view name;
    std::array<std::string_view, 4> fields;
};

struct Area {
    std::string_view name;
    std::vector<Line> lines;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalogue-baseline ANSWER_FILE [CODE_PAGE]\n");
        return 2;
    }
    const std::string bytes = readFile(argv[1]);
    Text text;
    if (!decode(bytes, argc > 2 ? argv[2] : "GBK", &text)) {
        std::fprintf(stderr, "catalogue-baseline: no converter\n");
        return 1;
    }
    std::vector<Area> areas;
    std::string_view rest(text.data.get(), text.size);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = trimmed(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            areas.push_back({trimmed(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const std::size_t eq = line.find('=');
        if (areas.empty() || eq == std::string_view::npos)
            continue;
        Line entry{trimmed(line.substr(0, eq)), {}};
        std::string_view record = line.substr(eq + 1);
        for (std::string_view &field : entry.fields) {
            const std::size_t comma = record.find(',');
            field = record.substr(0, comma);
            record.remove_prefix(comma == std::string_view::npos ? record.size() : comma + 1);
        }
        areas.back().lines.push_back(entry);
    }
    for (const Area &area : areas) {
        std::printf("[%.*s]\n", int(area.name.size()), area.name.data());
        for (const Line &l : area.lines)
            std::printf("%.*s\t%.*s\t%.*s\t%.*s\n", int(l.name.size()), l.name.data(), int(l.fields[1].size()),
                        l.fields[1].data(), int(l.fields[2].size()), l.fields[2].data(), int(l.fields[3].size()),
                        l.fields[3].data());
    }
    return 0;
}
