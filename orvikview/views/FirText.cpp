// Reader of FIR coefficient text files.
#include "orvikview/views/FirText.h"

#include "common/NumberText.h"

#include <sstream>
#include <string>

namespace firtext {

// Takes bytes straight from the stream's buffer, cuts them into lines and turns each line left
// non-empty into one float. Every failure leaves through reject(), which drops the values read so
// far and notes the line, so a result never carries both values and an error. parseFirText() wraps
// its text in a stream to take the same path.
Result readFirText(std::istream& in)
{
    Result r;
    std::string line;
    line.reserve(256);
    std::size_t lineNo = 0;
    auto reject = [&](Error e) {
        r.values.clear();
        r.error = e;
        r.line = lineNo;
        return r;
    };
    while (r.values.size() <= g_maxTaps) {
        line.clear();
        ++lineNo;
        bool ended = false;
        bool any = false;
        std::streambuf* buf = in.rdbuf();
        if (buf == nullptr)
            break;
        for (;;) {
            const auto c = buf->sbumpc();
            if (c == std::char_traits<char>::eof())
                break;
            any = true;
            if (c == '\n') {
                ended = true;
                break;
            }
            // Bounded before the line is whole: a file without line feeds is refused at once.
            if (line.size() >= g_maxLineBytes)
                return reject(Error::LineTooLong);
            line.push_back(static_cast<char>(c));
        }
        // Not one byte was read: the stream ended right after a line feed, or was empty, so there
        // is no further line.
        if (!any)
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // text written with CR LF line ends
        // "1,2,3" is cut to "1,2", of which the leading number 1 is read; a lone "," becomes empty
        // and is skipped.
        if (const auto comma = line.rfind(','); comma != std::string::npos)
            line.erase(comma);
        if (!line.empty()) {
            bool outOfRange = false;
            const auto v = numtext::leadingFloat(line, &outOfRange);
            if (!v)
                return reject(outOfRange ? Error::OutOfRange : Error::NotANumber);
            r.values.push_back(*v);
        }
        // A last line without a line feed has still been read by now.
        if (!ended)
            break;
    }
    return r;
}

Result parseFirText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    return readFirText(in);
}

const char* errorText(Error e)
{
    switch (e) {
        case Error::None: return "";
        case Error::NotANumber: return "not a number";
        case Error::OutOfRange: return "number out of range";
        case Error::LineTooLong: return "line too long";
    }
    return "";
}

} // namespace firtext
