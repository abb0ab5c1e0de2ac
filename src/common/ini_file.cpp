/*
 * Holds an INI text as a vector of sections, each a vector of key-value pairs, with hash indexes
 * from case-folded names to positions in those vectors. Every lookup goes through the indexes, and
 * every insertion appends and records its position. Loading parses lines into these structures
 * through SectionFor and Set. Saving concatenates them back. File access goes through
 * ReadBoundedFile and WriteFileAtomically. Because the indexes store positions, any removal must
 * rebuild them, as EraseSection does.
 */
#include "common/ini_file.h"

#include "common/atomic_write.h"
#include "common/bounded_file.h"

#include <QStringView>

namespace {

// Folding is used as the hash key, so names that differ only in case, such as "Key" and "KEY",
// share one index entry.
QString Folded(const QString& name) {
    return name.toCaseFolded();
}

} // namespace

void IniFile::LoadFromText(QByteArrayView text) {
    Clear();
    // The mark is dropped before decoding, so it cannot stick to the first section name.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const QString all = QString::fromUtf8(text);
    const QStringView view(all);
    Section* current = nullptr;
    qsizetype start = 0;
    while (start < view.size()) {
        qsizetype end = start;
        // Scans to the next CR or LF; the ending is consumed below as CR, LF or CR LF, so "a\r\nb"
        // yields two lines with no empty one between them.
        while (end < view.size() && view[end] != u'\r' && view[end] != u'\n')
            ++end;
        const QStringView raw = view.sliced(start, end - start);
        // raw is kept for the value, and only this trimmed copy decides comments and headers.
        const QStringView line = raw.trimmed();
        start = end;
        if (start < view.size() && view[start] == u'\r')
            ++start;
        if (start < view.size() && view[start] == u'\n')
            ++start;

        if (line.isEmpty() || line.front() == u';')
            continue;
        // A header needs both brackets after trimming; "[a=b" is not a header and is read as a key
        // line.
        if (line.front() == u'[' && line.back() == u']') {
            current = &SectionFor(line.sliced(1, line.size() - 2).trimmed().toString());
            continue;
        }
        // The split is made in raw, so blanks inside the value survive: " key =  v" gives the key
        // "key" and the value "  v".
        const qsizetype eq = raw.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        // A text keeps its outer blanks: they are part of a name or a label.
        Set(*current, raw.first(eq).trimmed().toString(), raw.sliced(eq + 1).toString(), false);
    }
}

QByteArray IniFile::ToText() const {
    qsizetype size = 0;
    for (const Section& s : sections_) {
        // This is an estimate for reserve: the brackets, a CR LF and the separating CR LF make 6
        // per section, and '=' plus a CR LF make 3 per entry.
        size += s.name.size() + 6;
        for (const auto& [key, value] : s.entries)
            size += key.size() + value.size() + 3;
    }
    QString out;
    out.reserve(size);
    bool first = true;
    for (const Section& s : sections_) {
        // The separator goes before every section except the first, so the text never ends with an
        // empty line.
        if (!first)
            out += QLatin1String("\r\n");
        first = false;
        out += u'[';
        out += s.name;
        out += QLatin1String("]\r\n");
        for (const auto& [key, value] : s.entries) {
            out += key;
            out += u'=';
            out += value;
            out += QLatin1String("\r\n");
        }
    }
    return out.toUtf8();
}

bool IniFile::LoadFromFile(const QString& fileName, qint64 maxBytes, QString* error) {
    // Cleared first, so a failed load leaves the object empty rather than holding the old content.
    Clear();
    QByteArray text;
    QString reason;
    if (!ReadBoundedFile(fileName, maxBytes, &text, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    LoadFromText(text);
    return true;
}

bool IniFile::SaveToFile(const QString& fileName, QString* error) const {
    return WriteFileAtomically(fileName, ToText(), error);
}

void IniFile::Clear() {
    sections_.clear();
    index_.clear();
}

bool IniFile::SectionExists(const QString& section) const {
    return index_.contains(Folded(section));
}

void IniFile::EraseSection(const QString& section) {
    const auto it = index_.constFind(Folded(section));
    if (it == index_.cend())
        return;
    // Erasing shifts the later sections down and makes their stored positions stale, so the whole
    // section index is rebuilt, in time linear in the number of sections.
    sections_.erase(sections_.begin() + *it);
    index_.clear();
    for (qsizetype i = 0; i < qsizetype(sections_.size()); ++i)
        index_.insert(Folded(sections_[size_t(i)].name), i);
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return Find(section, key) != nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const QString* value = Find(section, key);
    return value ? *value : def;
}

QString IniFile::ReadTrimmedString(const QString& section, const QString& key,
                                   const QString& def) const {
    const QString* value = Find(section, key);
    return value ? value->trimmed() : def;
}

void IniFile::ForEachValue(
    const QString& section,
    const std::function<void(const QString& key, const QString& value)>& fn) const {
    const auto s = index_.constFind(Folded(section));
    if (s == index_.cend())
        return;
    // Entries are visited in vector order, which is the order they were first seen, with each key
    // as first spelled.
    for (const auto& [key, value] : sections_[size_t(*s)].entries)
        fn(key, value);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString* value = Find(section, key);
    if (!value)
        return def;
    bool ok = false;
    // Base 10 only, so "0x10" gives def.
    const int number = value->toInt(&ok, 10);
    return ok ? number : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QString text = value;
    // The calls are chained, so both characters become blanks: "a\r\nb" is stored as "a  b", with
    // two blanks.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    Set(SectionFor(section), key, text, true);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

const QString* IniFile::Find(const QString& section, const QString& key) const {
    const auto s = index_.constFind(Folded(section));
    if (s == index_.cend())
        return nullptr;
    const Section& found = sections_[size_t(*s)];
    const auto k = found.index.constFind(Folded(key));
    // The pointer points into a std::vector, so it stays valid only until the sections or entries
    // change.
    return k == found.index.cend() ? nullptr : &found.entries[size_t(*k)].second;
}

IniFile::Section& IniFile::SectionFor(const QString& name) {
    const QString folded = Folded(name);
    const auto it = index_.constFind(folded);
    if (it != index_.cend())
        return sections_[size_t(*it)];
    // The index records the position that push_back is about to fill, and the first spelling of
    // the name is kept for ToText.
    index_.insert(folded, qsizetype(sections_.size()));
    sections_.push_back({name, {}, {}});
    return sections_.back();
}

void IniFile::Set(Section& section, const QString& key, const QString& value, bool replace) {
    const QString folded = Folded(key);
    const auto it = section.index.constFind(folded);
    if (it != section.index.cend()) {
        // Loading passes false, so the first of two equal keys wins; writes pass true and
        // overwrite in place, keeping the key's first spelling and its position.
        if (replace)
            section.entries[size_t(*it)].second = value;
        return;
    }
    section.index.insert(folded, qsizetype(section.entries.size()));
    section.entries.emplace_back(key, value);
}
