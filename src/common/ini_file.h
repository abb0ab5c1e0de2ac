#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

// An INI text held in memory: read once, looked up and changed key by key,
// written out once as a whole. Sections and keys keep the order in which they
// were first read or written; names are matched without regard to case, and
// every lookup is a hash lookup, so a file of several hundred thousand keys
// loads and saves in linear time. Texts are UTF-8.
class IniFile {
public:
    // Replaces the content with the text: LF, CR LF or CR line ends, an
    // optional UTF-8 byte order mark. A value is everything after the first
    // '=' up to the line end, blanks included; blanks around section and key
    // names are dropped. Blank lines, lines starting with ';' and keys before
    // the first section are skipped; the first of two equal keys counts and
    // sections of the same name are merged.
    void LoadFromText(QByteArrayView text);
    // Sections in order, "key=value" lines without blanks around the equals
    // sign, one empty line between sections and none after the last, CR LF.
    QByteArray ToText() const;

    // False, with the reason in *error, when the file cannot be read or is
    // no regular file of at most maxBytes (see ReadBoundedFile); the content
    // is then empty.
    bool LoadFromFile(const QString& fileName, qint64 maxBytes, QString* error = nullptr);
    // Writes ToText() atomically: on failure the previous file stays as it was
    // and false is returned with the reason in *error.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;

    void Clear();
    bool SectionExists(const QString& section) const;
    void EraseSection(const QString& section);
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The value without the blanks around it, for a value used as a command, a
    // number, a keyword or an address: people write "key = value" by hand.
    // Texts that are shown or matched as names are read with ReadString.
    QString ReadTrimmedString(const QString& section, const QString& key, const QString& def) const;
    // Calls fn with each key of the section and its value, in file order; the
    // keys as spelled in the file. Nothing when the section does not exist.
    void
    ForEachValue(const QString& section,
                 const std::function<void(const QString& key, const QString& value)>& fn) const;
    // The default also when the text is not a whole number in the 32-bit
    // range; blanks around the number are allowed.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // A line break in the value would end the line early, so each CR or LF is
    // stored as a blank.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
        QHash<QString, qsizetype> index; // folded key -> position in entries
    };

    const QString* Find(const QString& section, const QString& key) const;
    Section& SectionFor(const QString& name);
    void Set(Section& section, const QString& key, const QString& value, bool replace);

    std::vector<Section> sections_;
    QHash<QString, qsizetype> index_; // folded section name -> position in sections_
};
