#pragma once

#include "UAPIDataArray.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <QLatin1StringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Shape of an answer's "data": none, one object, or an array of rows.
enum TAPIDataAnswerType : uint8_t { datNull, datJSONRow, datJSONRows };

struct TAnswerParts;

// An answer's "raw" object kept as its JSON text, as the one-pass reader read and checked it,
// instead of as a tree: a tree of a large organisation's reference sets costs several times its
// text. A member is read on its own, an array member one element at a time, each element read
// as the tree reader reads it, so either way gives the same values. Shares its text when copied.
class TAPIRawText {
public:
    TAPIRawText() = default;
    // No text: the answer had no "raw" object, or it was read by the tree reader.
    bool IsNull() const { return FText.isNull(); }
    // The whole object as a tree; Undefined for a null text.
    QJsonValue Tree() const;

    // Whether the member Name is there and an array; of a name given twice the later counts.
    bool HasArray(QLatin1StringView Name) const;
    enum TElements : uint8_t { reRead, reNoArray, reUnreadable };
    // Element gets each element of the member Name that is an object, in order, of a name given
    // twice the later member's, as in the tree; the other elements are passed over. reNoArray: no
    // such member or it is no array; reUnreadable: the text failed part way (no room for it, say),
    // after Element was called for the elements before.
    TElements ForEachObject(QLatin1StringView Name, const std::function<void(const QJsonObject &)> &Element) const;

private:
    friend class TAPIDataAnswer;
    // Where a member's value lies in FText.
    struct TMember {
        QString Name;
        qsizetype Offset;
        qsizetype Size;
    };
    const TMember *Find(QLatin1StringView Name) const;
    TAPIRawText(QByteArray Text, qsizetype Offset, qsizetype Size, std::vector<TMember> Members)
        : FText(std::move(Text)), FOffset(Offset), FSize(Size), FMembers(std::move(Members))
    {
    }

    QByteArray FText; // holds the object; its room reaches the parser's padding past the object's end
    qsizetype FOffset = 0;
    qsizetype FSize = 0;
    std::vector<TMember> FMembers; // in the text's order
};

// One service answer: its code, column names, rows and the free-form "raw" value. Built from
// the answer text; an answer that cannot be read gets code 4 and keeps the whole text in
// ErrorStr. Parsing never throws.
class TAPIDataAnswer {
public:
    // The code of an answer the client could not read.
    static constexpr uint16_t ErrorUnreadable = 4;

    // How the text is read. Stream: one pass, cells taken as they arrive (rows ahead of the
    // column list are read again once it is known); it declines whatever it would not read
    // exactly like Tree: lenient or malformed JSON, a member given twice, an unreadable answer. Tree: the whole document
    // first, then the rows. Auto: Stream, and Tree for what Stream declines, except a text cut
    // short, which neither can read.
    enum class TReader : uint8_t { Auto, Stream, Tree };

    // An unread answer: code 4, no rows.
    TAPIDataAnswer();
    explicit TAPIDataAnswer(const QString &Str);
    // A successful answer without rows.
    static std::unique_ptr<TAPIDataAnswer> CreateSuccess();
    virtual ~TAPIDataAnswer();
    TAPIDataAnswer(const TAPIDataAnswer &) = delete;
    TAPIDataAnswer &operator=(const TAPIDataAnswer &) = delete;

    // Code 4, no columns, rows or raw value; ErrorStr stays.
    virtual void Clear();
    // Reads an answer text; returns the resulting code. Empty text changes nothing.
    uint16_t Parse(const QString &Str) noexcept;
    // The same for the answer's UTF-8 bytes as they came off the wire, without a round trip
    // through UTF-16; an unreadable answer keeps them decoded in ErrorStr.
    uint16_t ParseUtf8(const QByteArray &Utf8, TReader Reader = TReader::Auto) noexcept;
    // An answer as it was received, with the Content-Type it came with: read where it lies when
    // that names UTF-8 and the bytes are such, otherwise decoded by the charset first as Parse
    // reads a text. The bytes are the answer's to use up; they are gone afterwards.
    uint16_t ParseReply(QByteArray &&Bytes, const QByteArray &ContentType) noexcept;

    bool IsGood() const { return FError == 0; }

    uint16_t Error() const { return FError; }
    const QString &ErrorStr() const { return FErrorData; }
    TAPIDataAnswerType DataType() const { return FDataType; }
    const TUAPIKeyList &Field() const { return *FField; }
    int32_t Count() const { return FCount; }
    const TAPIDataArray &Data() const { return *FData; }
    TAPIDataArray &Data() { return *FData; }
    // Shared with whoever copies it; Undefined when the answer has none. A raw object the
    // answer keeps as text is built into a tree when first asked for here (main thread, like
    // every other reader of a finished answer).
    const QJsonValue &Raw() const;
    // The raw value handed over whole, not shared: the answer has none from then on.
    QJsonValue TakeRaw();
    // The raw object as its text where the answer keeps it so (the answer has no raw value from
    // then on); otherwise a null text, and Raw stays as it was.
    TAPIRawText TakeRawText();

private:
    // False when the text is not a readable answer; the answer is left as it was then.
    bool ReadAnswer(const QByteArray &utf8, TReader reader);
    void Take(TAnswerParts &parts, const QByteArray &text);

    uint16_t FError = ErrorUnreadable;
    QString FErrorData;
    TAPIDataAnswerType FDataType = datNull;
    std::unique_ptr<TUAPIKeyList> FField;
    int32_t FCount = 0;
    std::unique_ptr<TAPIDataArray> FData;
    mutable QJsonValue FRaw;
    TAPIRawText FRawText; // the raw object, unless FRaw holds it
};
