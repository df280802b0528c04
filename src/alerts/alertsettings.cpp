/*
 * Loads, checks, saves and converts to and from JSON the alert settings: a school name, the LINE,
 * Telegram and webhook credentials, the events switched off, and a daily summary time. One table
 * of fields links each store key, its place in the JSON, its Thai name and its kind of check to a
 * pointer to the AlertSettings member. The read, write, apply and check loops all walk that one
 * table. readAlertSettings leaves out stored values that fail the lighter read-time check, and
 * writeAlertSettings saves every key in one burst that rolls back on failure. applyAlertJson
 * applies a partial JSON change to a copy of the current settings and refuses the whole change at
 * the first bad member; alertSettingsJson builds the reverse view with secrets masked.
 */
#include "alerts/alertsettings.h"

#include "alerts/alertlog.h"
#include "journal/journal.h"
#include "store/programstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

namespace tavirin {

namespace alertevent {
// The six events that can be switched off, in the order canonicalOff and alertSettingsJson use;
// kTest is not among them, so it can never be stored as off.
QStringList all() {
    return {kBell, kSelfTest, kEmergency, kNotRunning, kStorage, kSummary};
}
}  // namespace alertevent

namespace {

const QString kApp = QStringLiteral("tavirin_alerts");
const QString kSection = QStringLiteral("alerts");
const QString kSummaryKey = QStringLiteral("summary_at");
const QString kEventsOffKey = QStringLiteral("events_off");
// An empty stored summary_at means no daily summary, as opposed to this default.
const QString kDefaultSummary = QStringLiteral("16:30");

// Limits count UTF-16 code units (QString::size), not characters.
constexpr qsizetype kMaxValue = 2000;
constexpr qsizetype kMaxSchool = 200;
// A ConfigureAlerts call is a few hundred bytes; more is not a settings change.
constexpr qsizetype kMaxJson = 64 * 1024;

// Prefix of every masked secret; alertSettingsJson shows it, and applyAlertJson recognises it when
// it comes back.
const QString kMask = QStringLiteral("••••");

// Picks the checks fieldProblem applies; isSecret groups three of the kinds as secrets.
enum class Kind { School, WebhookUrl, Secret, LineToken, LineTo, TelegramToken, TelegramChat };

// One stored text value: its key, its place in the JSON, its Thai name, what it may hold.
struct Field {
    QString key;      // in the store
    QString channel;  // "" for a top-level member
    QString member;   // in the channel's object (or the top-level name)
    QString name;     // Thai, for the reasons
    Kind kind;
    // Member pointer, so the loops can read and write `s.*f.value` without a switch per field.
    QString AlertSettings::*value;
};

// Built once on first use as a function-local static; the school entry must stay first because
// applyAlertJson takes it with fields().first().
const QList<Field>& fields() {
    static const QList<Field> list{
        {QStringLiteral("school"), QString(), QStringLiteral("school"), QStringLiteral("ชื่อโรงเรียน"),
         Kind::School, &AlertSettings::school},
        {QStringLiteral("webhook_url"), QStringLiteral("webhook"), QStringLiteral("url"),
         QStringLiteral("ที่อยู่ webhook"), Kind::WebhookUrl, &AlertSettings::webhookUrl},
        {QStringLiteral("webhook_secret"), QStringLiteral("webhook"), QStringLiteral("secret"),
         QStringLiteral("รหัสลับของ webhook"), Kind::Secret, &AlertSettings::webhookSecret},
        {QStringLiteral("line_token"), QStringLiteral("line"), QStringLiteral("token"),
         QStringLiteral("token ของ LINE"), Kind::LineToken, &AlertSettings::lineToken},
        {QStringLiteral("line_to"), QStringLiteral("line"), QStringLiteral("to"),
         QStringLiteral("ผู้รับของ LINE"), Kind::LineTo, &AlertSettings::lineTo},
        {QStringLiteral("telegram_token"), QStringLiteral("telegram"), QStringLiteral("token"),
         QStringLiteral("token ของ Telegram"), Kind::TelegramToken, &AlertSettings::telegramToken},
        {QStringLiteral("telegram_chat"), QStringLiteral("telegram"), QStringLiteral("chat"),
         QStringLiteral("แชตของ Telegram"), Kind::TelegramChat, &AlertSettings::telegramChat},
    };
    return list;
}

// Values of these kinds are masked in alertSettingsJson and may come back masked in
// applyAlertJson.
bool isSecret(Kind k) {
    return k == Kind::Secret || k == Kind::LineToken || k == Kind::TelegramToken;
}

// True for C0 controls (tab and newline included), DEL, the C1 range and the Unicode line and
// paragraph separators.
bool hasControl(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}

// Only 0x21 to 0x7E pass, so a space or any non-ASCII letter fails; an empty string passes.
bool visibleAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    return true;
}

// A name taken from the request, fit to be quoted back in a reason.
QString quoted(const QString& s) {
    // Cut to 40 code units and C0 controls or DEL turned into '?', e.g. a\nb becomes "a?b" with
    // its quotes.
    QString out = s.left(40);
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'?';
    return u'"' + out + u'"';
}

// Why a (non-empty) value may not be stored in the field; "" when it may. `full`: also the
// webhook address's rules of use (refused when set, kept when read: the sender says why).
QString fieldProblem(const Field& f, const QString& v, bool full) {
    // School names may be 200 code units, every other value 2000.
    const qsizetype max = f.kind == Kind::School ? kMaxSchool : kMaxValue;
    if (v.size() > max) return QStringLiteral("%1 ยาวเกิน %2 ตัวอักษร").arg(f.name).arg(max);
    if (hasControl(v)) return f.name + QStringLiteral(" มีตัวขึ้นบรรทัดใหม่หรืออักขระควบคุม");
    switch (f.kind) {
        case Kind::School:
        case Kind::Secret:
            return {};
        case Kind::WebhookUrl: {
            // With full set, webhookUrlProblem does the whole check, which also refuses spaces,
            // user info and plain http to a host outside the local network.
            if (full) return webhookUrlProblem(v);
            // At read time only validity, a host and an http(s) scheme are required, so a stored
            // address that fails a later full check is still loaded and channelProblem can report
            // it.
            const QUrl u(v, QUrl::StrictMode);
            const QString scheme = u.scheme().toLower();
            if (!u.isValid() || u.host().isEmpty() ||
                (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
                return webhookUrlProblem(v);
            return {};
        }
        case Kind::LineToken:
            if (!visibleAscii(v))
                return QStringLiteral(
                    "token ของ LINE มีเว้นวรรคหรืออักษรที่ token ไม่มี "
                    "(คัดลอก channel access token มาทั้งหมดอีกครั้ง)");
            return {};
        case Kind::LineTo: {
            // U, C or R and exactly 32 hex digits, 33 characters in all.
            static const QRegularExpression re(QStringLiteral("^[UCR][0-9a-fA-F]{32}$"));
            if (!re.match(v).hasMatch())
                return QStringLiteral(
                    "ผู้รับของ LINE ต้องเป็นรหัสผู้ใช้ กลุ่ม หรือห้อง "
                    "(U, C หรือ R ตามด้วยเลขฐานสิบหก 32 ตัว)");
            return {};
        }
        case Kind::TelegramToken: {
            static const QRegularExpression re(
                QStringLiteral("^[0-9]{1,20}:[A-Za-z0-9_-]{1,200}$"));
            if (!re.match(v).hasMatch())
                return QStringLiteral(
                    "token ของ Telegram ต้องเป็นแบบ 123456789:AAE... "
                    "ตามที่ BotFather ให้มา");
            return {};
        }
        case Kind::TelegramChat: {
            static const QRegularExpression re(
                QStringLiteral("^(-?[0-9]{1,20}|@[A-Za-z0-9_]{1,64})$"));
            if (!re.match(v).hasMatch())
                return QStringLiteral(
                    "แชตของ Telegram ต้องเป็นเลขประจำแชต (เช่น -1001234567890) "
                    "หรือ @ชื่อช่อง");
            return {};
        }
    }
    // Reached only for a Kind value outside the enum.
    return {};
}

// "HH:mm" (the hour may have one digit); an invalid time for anything else.
QTime parseClock(const QString& s) {
    // "7:05" gives 07:05; "7:5" fails the pattern and "24:00" fails the range check below.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch()) return {};
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt();
    if (h > 23 || min > 59) return {};
    return QTime(h, min);
}

// The ids switched off, known ones only, in alertevent::all()'s order.
QStringList canonicalOff(const QStringList& off) {
    // Walks all() once, so unknown ids drop out and duplicates collapse, e.g. {summary, bell,
    // bell, x} becomes {bell, summary}.
    QStringList out;
    for (const QString& id : alertevent::all())
        if (off.contains(id)) out << id;
    return out;
}

}  // namespace

// The test message counts as on whatever eventsOff holds.
bool AlertSettings::on(const QString& event) const {
    return event == alertevent::kTest || !eventsOff.contains(event);
}

// Lists a channel once its required values are non-empty, in the order LINE, Telegram, webhook; it
// does not check the values, which channelProblem does.
QStringList AlertSettings::channels() const {
    QStringList out;
    if (!lineToken.isEmpty() && !lineTo.isEmpty()) out << journal::kChannelLine;
    if (!telegramToken.isEmpty() && !telegramChat.isEmpty()) out << journal::kChannelTelegram;
    if (!webhookUrl.isEmpty()) out << journal::kChannelWebhook;
    return out;
}

// Checks in order: empty, length, controls or spaces, parse, scheme, user info, and locality for
// plain http; the first failure gives the reason.
QString webhookUrlProblem(const QString& url) {
    if (url.isEmpty()) return QStringLiteral("ยังไม่ได้ใส่ที่อยู่ webhook");
    if (url.size() > kMaxValue)
        return QStringLiteral("ที่อยู่ webhook ยาวเกิน %1 ตัวอักษร").arg(kMaxValue);
    if (hasControl(url) || url.contains(u' '))
        return QStringLiteral("ที่อยู่ webhook มีเว้นวรรค ตัวขึ้นบรรทัดใหม่ หรืออักขระควบคุม");
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.isRelative() || u.host().isEmpty())
        return QStringLiteral("ที่อยู่ webhook ไม่ใช่ที่อยู่เว็บที่ใช้ได้ (เช่น https://example.com/hook)");
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QStringLiteral("ที่อยู่ webhook ต้องขึ้นต้นด้วย https://");
    if (!u.userInfo().isEmpty())
        return QStringLiteral(
            "ที่อยู่ webhook ต้องไม่มีชื่อผู้ใช้หรือรหัสผ่านในตัว "
            "(ใช้รหัสลับของ webhook แทน)");
    // A host name other than localhost gives a null QHostAddress and is refused, so plain http
    // needs localhost or a literal address accepted by isPrivateAddress.
    if (scheme == QLatin1String("http")) {
        const QString host = u.host();
        const QHostAddress address(host);
        const bool local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                           (!address.isNull() && isPrivateAddress(address));
        if (!local)
            return QStringLiteral(
                "ที่อยู่ webhook ต้องขึ้นต้นด้วย https:// (ใช้ http:// ได้เฉพาะกับ"
                "เครื่องนี้หรือที่อยู่ IP ในเครือข่ายของโรงเรียน เช่น "
                "http://192.168.1.5/hook)");
    }
    return {};
}

// A missing pair of values is reported first, then each of the channel's keys gets the full check
// in order and the first reason wins; an unknown channel name is quoted back.
QString channelProblem(const AlertSettings& s, const QString& channel) {
    const auto check = [&s](const QString& key) -> QString {
        for (const Field& f : fields())
            if (f.key == key) return fieldProblem(f, s.*f.value, true);
        return {};
    };
    QStringList keys;
    if (channel == journal::kChannelLine) {
        if (s.lineToken.isEmpty() || s.lineTo.isEmpty())
            return QStringLiteral("ยังไม่ได้ตั้งค่า LINE (ต้องมีทั้ง token และผู้รับ)");
        keys = {QStringLiteral("line_token"), QStringLiteral("line_to")};
    } else if (channel == journal::kChannelTelegram) {
        if (s.telegramToken.isEmpty() || s.telegramChat.isEmpty())
            return QStringLiteral("ยังไม่ได้ตั้งค่า Telegram (ต้องมีทั้ง token และแชต)");
        keys = {QStringLiteral("telegram_token"), QStringLiteral("telegram_chat")};
    } else if (channel == journal::kChannelWebhook) {
        if (s.webhookUrl.isEmpty()) return QStringLiteral("ยังไม่ได้ตั้งค่า webhook");
        keys = {QStringLiteral("webhook_url"), QStringLiteral("webhook_secret")};
    } else {
        return QStringLiteral("ไม่รู้จักช่องทาง %1").arg(quoted(channel));
    }
    for (const QString& k : keys)
        if (const QString why = check(k); !why.isEmpty()) return why;
    return {};
}

// A field is loaded only when it is non-empty and passes the read-time check; a rejected one stays
// empty, and only its length is logged.
AlertSettings readAlertSettings(const ProgramStore& store) {
    AlertSettings s;
    for (const Field& f : fields()) {
        const QString v = store.GetSetting(kApp, kSection, f.key);
        if (v.isEmpty()) continue;
        if (!fieldProblem(f, v, false).isEmpty()) {
            // Never the value: it may be a token.
            qCWarning(lcAlerts).noquote()
                << "stored" << f.key << "is not usable (" << v.size() << "characters); left out";
            continue;
        }
        s.*f.value = v;
    }

    QStringList off;
    for (const QString& raw :
         store.GetSetting(kApp, kSection, kEventsOffKey).split(u',', Qt::SkipEmptyParts)) {
        const QString id = raw.trimmed().toLower();
        if (alertevent::all().contains(id))
            off << id;
        else
            qCWarning(lcAlerts).noquote()
                << "stored events_off names" << quoted(id) << "which is no event that can be off";
    }
    s.eventsOff = canonicalOff(off);

    // When the stored time does not parse, s.summaryAt is left as AlertSettings sets it.
    const QString at = store.GetSetting(kApp, kSection, kSummaryKey, kDefaultSummary);
    if (at.isEmpty()) {
        s.summaryAt = QTime();
    } else if (const QTime t = parseClock(at); t.isValid()) {
        s.summaryAt = t;
    } else {
        qCWarning(lcAlerts).noquote()
            << "stored summary_at" << quoted(at) << "is no time;" << kDefaultSummary << "is used";
    }
    return s;
}

Result writeAlertSettings(ProgramStore& store, const AlertSettings& s) {
    // All saves below go into one burst set to roll back on failure; finish() reports whether they
    // were saved.
    ProgramStore::Burst burst(store, ProgramStore::Burst::OnFailure::RollBack);
    // Empty values are saved too, so a cleared field overwrites what was stored.
    for (const Field& f : fields()) store.SaveSetting(kApp, kSection, f.key, s.*f.value);
    store.SaveSetting(kApp, kSection, kEventsOffKey, canonicalOff(s.eventsOff).join(u','));
    store.SaveSetting(
        kApp, kSection, kSummaryKey,
        s.summaryAt.isValid() ? s.summaryAt.toString(QStringLiteral("HH:mm")) : QStringLiteral(""));
    if (const Result r = burst.finish(); !r) {
        qCWarning(lcAlerts).noquote() << "alert settings not saved:" << r.error;
        return Result::failure(QStringLiteral("บันทึกการตั้งค่าการแจ้งเตือนไม่ได้: ") + r.error);
    }
    return Result::success();
}

// Members left out of the JSON keep their current values; on refusal it returns nullopt and, when
// why is given, puts the Thai reason there.
std::optional<AlertSettings> applyAlertJson(const AlertSettings& current, const QByteArray& json,
                                            QString* why) {
    QString reason;
    const auto refuse = [&](const QString& text) -> std::optional<AlertSettings> {
        qCWarning(lcAlerts).noquote() << "alert settings change refused:" << text;
        if (why) *why = text;
        return std::nullopt;
    };
    if (why) why->clear();
    // The size limit is applied before parsing, so an oversized body is never parsed.
    if (json.size() > kMaxJson) return refuse(QStringLiteral("ข้อมูลการตั้งค่ายาวเกินไป"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(
            QStringLiteral("ข้อมูลการตั้งค่าไม่ใช่ JSON ที่อ่านได้ (ผิดที่ตำแหน่ง %1)").arg(error.offset));
    if (!doc.isObject()) return refuse(QStringLiteral("ข้อมูลการตั้งค่าต้องเป็นวัตถุ JSON ในวงเล็บ { }"));
    const QJsonObject root = doc.object();

    static const QStringList kTop{QStringLiteral("school"),  QStringLiteral("webhook"),
                                  QStringLiteral("line"),    QStringLiteral("telegram"),
                                  QStringLiteral("events"),  QStringLiteral("summary"),
                                  QStringLiteral("channels")};
    // Any unknown top-level member refuses the whole change, even when the rest is valid.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (!kTop.contains(it.key()))
            return refuse(QStringLiteral("ไม่รู้จักค่า %1 ในการตั้งค่าการแจ้งเตือน").arg(quoted(it.key())));

    // "channels" (as alertSettingsJson shows them) follows from the rest: ignored.
    AlertSettings next = current;
    // Sets one field from a JSON value; "" when it worked, else why not.
    const auto set = [&](const Field& f, const QJsonValue& v, const QString& path) -> QString {
        if (!v.isString()) return QStringLiteral("%1 (%2) ต้องเป็นข้อความ").arg(f.name, path);
        const QString text = v.toString().trimmed();
        const QString was = current.*f.value;
        // The value shown by alertSettingsJson, sent back unchanged by a dialog.
        if (isSecret(f.kind) && !was.isEmpty() && text == maskedSecret(was)) return {};
        // Empty text clears the field without further checks.
        if (!text.isEmpty())
            if (const QString p = fieldProblem(f, text, true); !p.isEmpty()) return p;
        next.*f.value = text;
        return {};
    };

    if (root.contains(QLatin1String("school"))) {
        reason =
            set(fields().first(), root.value(QLatin1String("school")), QStringLiteral("school"));
        if (!reason.isEmpty()) return refuse(reason);
    }

    for (const QString& channel :
         {QStringLiteral("webhook"), QStringLiteral("line"), QStringLiteral("telegram")}) {
        if (!root.contains(channel)) continue;
        const QJsonValue v = root.value(channel);
        QList<const Field*> own;
        for (const Field& f : fields())
            if (f.channel == channel) own << &f;
        // null or {} clears every field of the channel, e.g. "line": null empties both token and
        // recipient.
        if (v.isNull() || (v.isObject() && v.toObject().isEmpty())) {
            for (const Field* f : own) next.*f->value = QString();
            continue;
        }
        if (!v.isObject())
            return refuse(QStringLiteral("%1 ต้องเป็นวัตถุ JSON หรือ null").arg(quoted(channel)));
        const QJsonObject o = v.toObject();
        // Members left out of the channel object keep their values, so a change may set only the
        // URL of the webhook.
        for (auto it = o.begin(); it != o.end(); ++it) {
            const Field* field = nullptr;
            for (const Field* f : own)
                if (f->member == it.key()) field = f;
            if (!field)
                return refuse(
                    QStringLiteral("ไม่รู้จักค่า %1 ใน %2").arg(quoted(it.key()), quoted(channel)));
            reason = set(*field, it.value(), channel + u'.' + it.key());
            if (!reason.isEmpty()) return refuse(reason);
        }
    }

    if (root.contains(QLatin1String("events"))) {
        const QJsonValue v = root.value(QLatin1String("events"));
        if (!v.isObject())
            return refuse(QStringLiteral("\"events\" ต้องเป็นวัตถุ JSON เช่น {\"bell\": true}"));
        const QJsonObject o = v.toObject();
        // Starts from the current off list: each listed event is switched as given, and unlisted
        // events keep their state.
        QStringList off = next.eventsOff;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString id = it.key();
            if (!it.value().isBool())
                return refuse(QStringLiteral("เหตุการณ์ %1 ต้องเป็น true หรือ false").arg(quoted(id)));
            const bool on = it.value().toBool();
            // "test": true is accepted and changes nothing; false is refused.
            if (id == alertevent::kTest) {
                if (!on) return refuse(QStringLiteral("ข้อความทดสอบปิดไม่ได้"));
                continue;
            }
            if (!alertevent::all().contains(id))
                return refuse(QStringLiteral("ไม่รู้จักเหตุการณ์ %1").arg(quoted(id)));
            off.removeAll(id);
            if (!on) off << id;
        }
        next.eventsOff = canonicalOff(off);
    }

    if (root.contains(QLatin1String("summary"))) {
        const QJsonValue v = root.value(QLatin1String("summary"));
        if (!v.isString())
            return refuse(
                QStringLiteral("เวลาสรุปประจำวัน (summary) ต้องเป็นข้อความแบบ ชม:นาที หรือ \"\""));
        const QString text = v.toString().trimmed();
        // An empty string turns the daily summary off.
        if (text.isEmpty()) {
            next.summaryAt = QTime();
        } else {
            const QTime t = parseClock(text);
            if (!t.isValid())
                return refuse(QStringLiteral("เวลาสรุปประจำวัน %1 ไม่ใช่เวลาแบบ ชม:นาที (เช่น 16:30)")
                                  .arg(quoted(text)));
            next.summaryAt = t;
        }
    }
    return next;
}

QString maskedSecret(const QString& secret) {
    if (secret.isEmpty()) return {};
    // A short secret would be half shown by its last four characters.
    if (secret.size() < 12) return kMask;
    return kMask + secret.right(4);
}

// Lists every event in all() with its state, gives summary as "" when there is none, and adds
// channels from channels(), which applyAlertJson ignores; secrets are masked, so this object can
// be sent back to applyAlertJson to keep the stored secrets.
QJsonObject alertSettingsJson(const AlertSettings& s) {
    QJsonObject events;
    for (const QString& id : alertevent::all()) events.insert(id, s.on(id));
    return QJsonObject{
        {QStringLiteral("school"), s.school},
        {QStringLiteral("webhook"),
         QJsonObject{{QStringLiteral("url"), s.webhookUrl},
                     {QStringLiteral("secret"), maskedSecret(s.webhookSecret)}}},
        {QStringLiteral("line"), QJsonObject{{QStringLiteral("token"), maskedSecret(s.lineToken)},
                                             {QStringLiteral("to"), s.lineTo}}},
        {QStringLiteral("telegram"),
         QJsonObject{{QStringLiteral("token"), maskedSecret(s.telegramToken)},
                     {QStringLiteral("chat"), s.telegramChat}}},
        {QStringLiteral("events"), events},
        {QStringLiteral("summary"),
         s.summaryAt.isValid() ? s.summaryAt.toString(QStringLiteral("HH:mm")) : QString()},
        {QStringLiteral("channels"), QJsonArray::fromStringList(s.channels())},
    };
}

}  // namespace tavirin
