// csrbuild: makes a .csr resource file from a readable text source.
//
//   csrbuild SOURCE.txt OUTPUT.csr
//
// The source is UTF-8 text, one statement a line; "#" starts a comment line. Texts are in
// double quotes with the escapes \" \\ \n \r \t and \xHH (a Windows-1252 byte); every character
// must exist in Windows-1252.
//
//   product "name"            version "text"            include "file.h"
//   helpbase NUMBER
//   string ID NAME "text" [text2 "second text"] [comment "comment"]
//   data   ID NAME "text" [comment "comment"]
//
// ID is a number (decimal or 0x hex) from 0 to 0xFFFE, NAME a symbolic name of letters,
// digits and "_" (register identifiers and unit keys also "-", "/", "%" and "."). Ids are unique
// per record type, names over the whole file. After writing, the file is read back and every text
// compared.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "textres/textres.h"

namespace {

struct Failure {
    std::string message;
};

struct Record {
    BYTE type;
    WORD id;
    std::string name, text, text2, comment;
    int line;
};

class Parser {
public:
    explicit Parser(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw Failure{file_ + ":" + std::to_string(line_) + ": " + what};
    }

    // Splits one line into words and quoted texts (the latter marked by a leading '"').
    std::vector<std::string> Tokens(const std::string& text, int line) {
        line_ = line;
        std::vector<std::string> out;
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            if (c != '"') {
                const std::size_t start = i;
                while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
                out.push_back(text.substr(start, i - start));
                if (out.back().find('"') != std::string::npos) Fail("stray quote");
                continue;
            }
            std::string s = "\"";
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char ch = text[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                if (ch == '\x01') Fail("control character 0x01 in a text");
                if (ch != '\\') {
                    s += ch;
                    continue;
                }
                if (i >= text.size()) Fail("backslash at the end of the line");
                ch = text[i++];
                switch (ch) {
                    case 'n':
                        s += '\n';
                        break;
                    case 'r':
                        s += '\r';
                        break;
                    case 't':
                        s += '\t';
                        break;
                    case '"':
                        s += '"';
                        break;
                    case '\\':
                        s += '\\';
                        break;
                    case 'x': {
                        if (i + 2 > text.size()) Fail("\\x needs two hex digits");
                        const std::string hex = text.substr(i, 2);
                        char* end = nullptr;
                        const long v = std::strtol(hex.c_str(), &end, 16);
                        if (end != hex.c_str() + 2) Fail("\\x needs two hex digits");
                        i += 2;
                        // Marked so that the code page conversion leaves it as it is.
                        s += '\x01';
                        s += static_cast<char>(v);
                        break;
                    }
                    default:
                        Fail(std::string("unknown escape \\") + ch);
                }
            }
            if (!closed) Fail("text without its closing quote");
            out.push_back(s);
        }
        return out;
    }

    bool IsText(const std::string& token) const { return !token.empty() && token[0] == '"'; }

    // A quoted token as Windows-1252 bytes.
    std::string Text(const std::string& token) const {
        if (!IsText(token)) Fail("a text in double quotes expected, not " + token);
        std::string out;
        std::string run;
        auto flush = [&] {
            if (run.empty()) return;
            const std::string ansi = hv::Utf8ToAnsi(run);
            if (hv::AnsiToUtf8(ansi) != run)
                Fail("text has characters that Windows-1252 lacks (or is not UTF-8)");
            out += ansi;
            run.clear();
        };
        for (std::size_t i = 1; i < token.size(); ++i) {
            if (token[i] == '\x01' && i + 1 < token.size()) {
                flush();
                out += token[++i];
            } else {
                run += token[i];
            }
        }
        flush();
        return out;
    }

    unsigned long Number(const std::string& token, unsigned long max) const {
        char* end = nullptr;
        errno = 0;
        const unsigned long v = std::strtoul(token.c_str(), &end, 0);
        if (token.empty() || token[0] == '-' || *end || errno || v > max)
            Fail("a number from 0 to " + std::to_string(max) + " expected, not " + token);
        return v;
    }

    std::string Name(const std::string& token) const {
        if (token.empty()) Fail("a symbolic name expected");
        for (char c : token)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '/' ||
                  c == '%' || c == '.'))
                Fail("a symbolic name has letters, digits and _ - / % . only: " + token);
        return token;
    }

private:
    std::string file_;
    int line_ = 0;
};

struct Source {
    std::string product, version, include;
    WORD helpBase = 0x8000;
    std::vector<Record> records;
};

Source Parse(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{"cannot open " + path};
    Parser p(path);
    Source src;
    std::map<std::pair<BYTE, WORD>, int> ids;
    std::map<std::string, int> names;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        const auto t = p.Tokens(text, line);
        if (t.empty() || t[0][0] == '#') continue;
        const std::string& kw = t[0];
        if (kw == "product" || kw == "version" || kw == "include") {
            if (t.size() != 2) p.Fail(kw + " takes one text");
            (kw == "product"   ? src.product
             : kw == "version" ? src.version
                               : src.include) = p.Text(t[1]);
        } else if (kw == "helpbase") {
            if (t.size() != 2) p.Fail("helpbase takes one number");
            src.helpBase = static_cast<WORD>(p.Number(t[1], 0xFFFF));
        } else if (kw == "string" || kw == "data") {
            if (t.size() < 4) p.Fail(kw + " takes an id, a name and a text");
            Record r;
            r.type = kw == "string" ? KVR_RES_STRING : KVR_RES_DATA;
            r.id = static_cast<WORD>(p.Number(t[1], 0xFFFE));
            r.name = p.Name(t[2]);
            r.text = p.Text(t[3]);
            r.line = line;
            for (std::size_t i = 4; i < t.size(); i += 2) {
                if (i + 1 >= t.size()) p.Fail(t[i] + " needs a text");
                if (t[i] == "comment")
                    r.comment = p.Text(t[i + 1]);
                else if (t[i] == "text2" && r.type == KVR_RES_STRING)
                    r.text2 = p.Text(t[i + 1]);
                else
                    p.Fail("unknown attribute " + t[i]);
            }
            if (auto [it, fresh] = ids.emplace(std::pair{r.type, r.id}, line); !fresh)
                p.Fail(kw + " id " + std::to_string(r.id) + " already used on line " +
                       std::to_string(it->second));
            if (auto [it, fresh] = names.emplace(r.name, line); !fresh)
                p.Fail("name " + r.name + " already used on line " + std::to_string(it->second));
            src.records.push_back(std::move(r));
        } else {
            p.Fail("unknown statement " + kw);
        }
    }
    return src;
}

void Build(const Source& src, const std::string& out) {
    CKVRResourcesEdit edit;
    edit.SetProductName(src.product);
    edit.SetProductVer(src.version);
    edit.SetInclFileName(src.include);
    edit.SetHelpIdBase(src.helpBase);
    for (const Record& r : src.records) {
        std::unique_ptr<CKVRResource> rec;
        if (r.type == KVR_RES_STRING) {
            auto s = std::make_unique<CKVRResString>();
            s->SetText(r.text);
            s->SetText2(r.text2);
            rec = std::move(s);
        } else {
            auto d = std::make_unique<CKVRResData>();
            d->SetText(r.text);
            rec = std::move(d);
        }
        rec->SetId(r.id);
        rec->SetName(r.name);
        edit.Add(std::move(rec))->m_sComment = r.comment;
    }
    if (!edit.SaveAs(out.c_str(), FALSE)) throw Failure{"cannot write " + out};

    // Read back what was written.
    CKVRResourcesEdit check;
    if (!check.OpenResources(out.c_str(), FALSE, TRUE)) throw Failure{"cannot read back " + out};
    if (check.GetSize() != static_cast<int>(src.records.size()))
        throw Failure{out + ": record count differs after reading back"};
    for (const Record& r : src.records) {
        CKVRResAbout* e = check.GetById(r.name.c_str());
        if (!e || e->m_wId != r.id || e->m_bType != r.type || e->m_sComment != r.comment)
            throw Failure{out + ": record " + r.name + " differs after reading back"};
        check.LoadResource(e);
        std::string text;
        if (auto* s = dynamic_cast<CKVRResString*>(e->m_pResource.get()))
            text = s->GetText();
        else if (auto* d = dynamic_cast<CKVRResData*>(e->m_pResource.get()))
            text = d->GetText();
        else
            throw Failure{out + ": record " + r.name + " cannot be read back"};
        if (text != r.text)
            throw Failure{out + ": text of " + r.name + " differs after reading back"};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: csrbuild SOURCE.txt OUTPUT.csr\n");
        return 2;
    }
    try {
        Build(Parse(argv[1]), argv[2]);
    } catch (const Failure& f) {
        std::fprintf(stderr, "csrbuild: %s\n", f.message.c_str());
        return 1;
    }
    return 0;
}
