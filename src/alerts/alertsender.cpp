/*
 * Posts one AlertMessage to LINE's push API, Telegram's sendMessage or a webhook, and turns what
 * happens into a SendResult with a one-line Thai explanation in farEnd. send() files a Job under a
 * fresh id in jobs_, and start() builds and posts the request. Both an early refusal and the
 * reply's finished signal reach complete() through a queued call, and answer() reads the status
 * and body in between. complete() removes the job before calling done on the context's thread, or
 * drops the result when the context is gone. Answers from the network go through Job::scrub so
 * tokens, the secret and the webhook address are masked. Environment variables can point the
 * sender at other base addresses and add CA certificates.
 */
#include "alerts/alertsender.h"

#include "alerts/alertlog.h"
#include "journal/journal.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace tavirin {

namespace {

// References to the journal's channel names, compared against AlertMessage::channel.
const QString& kLine = journal::kChannelLine;
const QString& kTelegram = journal::kChannelTelegram;
const QString& kWebhook = journal::kChannelWebhook;

const QString kDelivered = QStringLiteral("ส่งถึงแล้ว");
const QString kMask = QStringLiteral("••••");

// A body larger than this is cut, but the reply is still read to its end.
constexpr qsizetype kMaxAnswer = 64 * 1024;  // of a far end's body; the rest is dropped
// A day, in seconds (86400): the longest wait that Retry-After or Telegram's retry_after can ask
// for.
constexpr int kMaxWait = 24 * 3600;
// The APIs' limits on one text message, in UTF-16 code units.
constexpr qsizetype kLineTextMax = 5000;
constexpr qsizetype kTelegramTextMax = 4096;

// An empty or unset variable gives the fallback. Trailing slashes are removed, so a base ending in
// "/" joined with "/v2/..." gives no double slash.
QString base(const char* variable, const QString& fallback) {
    QString b = QString::fromLocal8Bit(qgetenv(variable)).trimmed();
    if (b.isEmpty()) return fallback;
    while (b.endsWith(u'/')) b.chop(1);
    qCInfo(lcAlerts).noquote() << variable << "points the sender at" << b;
    return b;
}

// The text cut to the API's limit without splitting a character.
QString clipped(const QString& text, qsizetype max) {
    // Example with max 4096: keeps 4095 units and adds the ellipsis. If unit 4095 would be a high
    // surrogate left without its pair, only 4094 are kept.
    if (text.size() <= max) return text;
    qsizetype n = max - 1;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n) + u'…';
}

// A far end's own words, fit for one line of the day's record.
QString farText(const QString& s) {
    // Control characters become spaces, runs of whitespace collapse, and the result is clipped to
    // 200 units so one far end cannot flood the day's record.
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
    return clipped(out.simplified(), 200);
}

QString seconds(std::chrono::milliseconds t) {
    // Three significant digits: 15000 ms gives "15" and 2500 ms gives "2.5".
    return QString::number(double(t.count()) / 1000.0, 'g', 3);
}

bool headerSafe(const QString& s) {
    // Non-empty, printable ASCII only, with no space, so the text can go into an HTTP header as it
    // is.
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    return true;
}

// Thai: what an HTTP status means coming from this channel.
QString statusMeaning(const QString& channel, int status) {
    // Any 5xx status is a temporary fault on the far end's side. Statuses not named below get a
    // generic sentence.
    if (status >= 500) {
        if (channel == kLine) return QStringLiteral("ระบบของ LINE ขัดข้องชั่วคราว");
        if (channel == kTelegram) return QStringLiteral("ระบบของ Telegram ขัดข้องชั่วคราว");
        return QStringLiteral("ปลายทางขัดข้อง");
    }
    switch (status) {
        case 400:
            if (channel == kLine) return QStringLiteral("คำขอไม่ถูกต้อง (ตรวจรหัสผู้รับ)");
            if (channel == kTelegram) return QStringLiteral("คำขอไม่ถูกต้อง (ตรวจเลขแชต)");
            return QStringLiteral("คำขอไม่ถูกต้อง");
        case 401:
            if (channel == kWebhook) return QStringLiteral("ไม่ยอมรับ (ตรวจรหัสลับ)");
            return QStringLiteral("token ไม่ถูกต้อง");
        case 403:
            if (channel == kTelegram) return QStringLiteral("บอตไม่มีสิทธิ์ส่งในแชตนี้");
            if (channel == kWebhook) return QStringLiteral("ไม่ยอมรับ (ตรวจรหัสลับ)");
            return QStringLiteral("ไม่อนุญาตให้ส่ง");
        case 404:
            // Telegram answers a token it does not know with 404.
            if (channel == kTelegram) return QStringLiteral("token ไม่ถูกต้อง");
            if (channel == kLine) return QStringLiteral("ไม่พบผู้รับ");
            return QStringLiteral("ไม่พบที่อยู่นี้");
        case 413:
            return QStringLiteral("ข้อความยาวเกินไป");
        case 429:
            if (channel == kLine) return QStringLiteral("ส่งถี่เกินไปหรือเกินโควตาข้อความของเดือน");
            return QStringLiteral("ส่งถี่เกินไป");
        default:
            return QStringLiteral("ไม่รับข้อความ");
    }
}

QString channelName(const QString& channel) {
    if (channel == kLine) return QStringLiteral("LINE");
    if (channel == kTelegram) return QStringLiteral("Telegram");
    // Any channel other than LINE and Telegram is named by the webhook channel's own name.
    return kWebhook;
}

}  // namespace

// Returns the seconds to wait from now, clamped to 0..86400, or -1 when the value cannot be read.
// Digits only: "120" gives 120 and "100000" gives 86400. More than nine digits gives 86400 without
// calling toInt, which could overflow.
int parseRetryAfter(const QByteArray& value, const QDateTime& now) {
    const QString v = QString::fromLatin1(value).simplified();
    if (v.isEmpty()) return -1;
    bool digits = true;
    for (const QChar c : v)
        if (!c.isDigit()) digits = false;
    if (digits) {
        // Longer than any wait worth counting: a day.
        if (v.size() > 9) return kMaxWait;
        return std::min(v.toInt(), kMaxWait);
    }
    // The three forms of an HTTP date: IMF-fixdate, the obsolete RFC 850 one and asctime's.
    // The weekday is dropped first: it adds nothing, and Qt refuses a two-digit year's
    // weekday, which it takes for one of the 1900s.
    const QLocale c = QLocale::c();
    // With no comma, afterComma is empty, so the two comma formats fail and only the asctime form
    // below is tried.
    const qsizetype comma = v.indexOf(u',');
    const QString afterComma = comma < 0 ? QString() : v.mid(comma + 1).trimmed();
    QDateTime when = c.toDateTime(afterComma, QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid()) {
        when = c.toDateTime(afterComma, QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"));
        // Two digits: the year in the next 50 years, else in the century before (RFC 9110).
        if (when.isValid()) {
            // The current century plus the two digits. With the current year ending 26, "30" stays
            // in this century, while "99" would be 73 years ahead and moves back a century.
            int year = now.toUTC().date().year() / 100 * 100 + when.date().year() % 100;
            if (year > now.toUTC().date().year() + 50) year -= 100;
            when = QDateTime(QDate(year, when.date().month(), when.date().day()), when.time());
        }
    }
    if (!when.isValid() && comma < 0)
        when = c.toDateTime(v.section(u' ', 1), QStringLiteral("MMM d HH:mm:ss yyyy"));
    if (!when.isValid()) return -1;
    // The parsed time is taken as UTC. A date in the past gives 0, not a negative wait.
    when = QDateTime(when.date(), when.time(), Qt::UTC);
    const qint64 wait = now.secsTo(when);
    return int(std::clamp<qint64>(wait, 0, kMaxWait));
}

// One request's state, owned by jobs_ from send() until complete() takes it out.
struct AlertSender::Job {
    quint64 id = 0;
    QString channel;
    QPointer<QObject> context;
    // Tells a null context given to send() apart from a context destroyed since then, which look
    // alike once the QPointer is null.
    bool hasContext = false;
    std::function<void(SendResult)> done;
    QNetworkReply* reply = nullptr;
    QString host;         // for the reasons: the far end's host, never its path or query
    QStringList secrets;  // texts that must not reach a log or farEnd
    QByteArray answer;    // the far end's body, at most kMaxAnswer
    QList<QSslError> sslErrors;
    bool timedOut = false;

    QString scrub(QString text) const {
        // Longest first, so a secret that contains a shorter one, such as the Telegram token and
        // its part after the colon, is masked whole instead of partly.
        QStringList longestFirst = secrets;
        std::sort(longestFirst.begin(), longestFirst.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& s : std::as_const(longestFirst))
            // A few characters would blank out ordinary words; no real token is that short.
            if (s.size() >= 4) text.replace(s, kMask);
        return text;
    }
};

// With no Clock, Retry-After dates are measured against the system's UTC time.
AlertSender::AlertSender(QObject* parent) : AlertSender(kTimeout, nullptr, parent) {}

AlertSender::AlertSender(std::chrono::milliseconds timeout, const Clock* clock, QObject* parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this)),
      timeout_(timeout),
      clock_(clock),
      lineBase_(base("TAVIRIN_LINE_API", QStringLiteral("https://api.line.me"))),
      telegramBase_(base("TAVIRIN_TELEGRAM_API", QStringLiteral("https://api.telegram.org"))) {
    // Redirects are never followed; answer() reports a 3xx as not delivered, with its own
    // sentence.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QString ca = QString::fromLocal8Bit(qgetenv("TAVIRIN_ALERTS_CA"));
    if (!ca.isEmpty()) {
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(ca, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // An unreadable or empty CA file is logged and leaves the default TLS configuration in
        // use.
        if (extra.isEmpty()) {
            qCWarning(lcAlerts).noquote()
                << "TAVIRIN_ALERTS_CA" << ca << "holds no certificate that can be read; ignored";
        } else {
            // Adding to the default configuration would stop the system's certificates from
            // being loaded when needed: take them now, with the extra ones.
            QSslConfiguration c = QSslConfiguration::defaultConfiguration();
            c.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
            tls_ = c;
            qCInfo(lcAlerts).noquote()
                << "trusting" << extra.size() << "more certificate(s) from" << ca;
        }
    }
}

AlertSender::~AlertSender() {
    // Nobody is told about a send cut short by the end of the sender.
    for (auto& [id, job] : jobs_) {
        if (!job->reply) continue;
        disconnect(job->reply, nullptr, this, nullptr);
        job->reply->abort();
        delete job->reply;
    }
    jobs_.clear();
}

int AlertSender::inFlight() const {
    return int(jobs_.size());
}

void AlertSender::send(const AlertSettings& settings, const AlertMessage& m, QObject* context,
                       std::function<void(SendResult)> done) {
    // The job is stored before start(), so a refusal's queued complete() finds it. The reference
    // taken below stays valid because the unique_ptr keeps the Job at one address.
    const quint64 id = nextId_++;
    auto job = std::make_unique<Job>();
    job->id = id;
    job->channel = m.channel;
    job->context = context;
    job->hasContext = context != nullptr;
    job->done = std::move(done);
    Job& j = *job;
    jobs_.emplace(id, std::move(job));
    start(j, settings, m);
}

void AlertSender::start(Job& job, const AlertSettings& s, const AlertMessage& m) {
    const quint64 id = job.id;
    const auto refuse = [this, id](const QString& why) {
        SendResult r;
        r.farEnd = why;
        // Never from inside send: the caller may still be setting up around it.
        QMetaObject::invokeMethod(
            this, [this, id, r] { complete(id, r); }, Qt::QueuedConnection);
    };

    if (const QString why = channelProblem(s, m.channel); !why.isEmpty()) return refuse(why);
    if (m.text.trimmed().isEmpty()) return refuse(QStringLiteral("ไม่มีข้อความที่จะส่ง"));
    // A key is needed for LINE's retry key and the webhook's delivery header; Telegram sends
    // neither, so a missing key is accepted there.
    const QUuid key = QUuid::fromString(m.key);
    if (m.channel != kTelegram && key.isNull())
        return refuse(QStringLiteral("ข้อความไม่มีรหัสประจำข้อความ (UUID) จึงส่งซ้ำอย่างปลอดภัยไม่ได้"));
    const QByteArray keyText = key.toString(QUuid::WithoutBraces).toLatin1();

    QNetworkRequest request;
    QByteArray body;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (m.channel == kLine) {
        request.setUrl(QUrl(lineBase_ + QStringLiteral("/v2/bot/message/push")));
        request.setRawHeader("Authorization", "Bearer " + s.lineToken.toLatin1());
        // LINE accepts a push with a given retry key once; a retry of one it accepted is
        // answered 409 and not sent again.
        request.setRawHeader("X-Line-Retry-Key", keyText);
        const QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")},
                               {QStringLiteral("text"), clipped(m.text, kLineTextMax)}};
        body = QJsonDocument(QJsonObject{{QStringLiteral("to"), s.lineTo},
                                         {QStringLiteral("messages"), QJsonArray{text}}})
                   .toJson(QJsonDocument::Compact);
        // Each branch fills secrets with the forms in which its credentials could appear in an
        // error text or a far end's words.
        job.secrets = {s.lineToken};
    } else if (m.channel == kTelegram) {
        // The token is part of the address: neither may reach a log.
        request.setUrl(QUrl(telegramBase_ + QStringLiteral("/bot") + s.telegramToken +
                            QStringLiteral("/sendMessage")));
        body =
            QJsonDocument(QJsonObject{{QStringLiteral("chat_id"), s.telegramChat},
                                      {QStringLiteral("text"), clipped(m.text, kTelegramTextMax)}})
                .toJson(QJsonDocument::Compact);
        // The part of the token after the first colon, masked on its own in case a message quotes
        // only that part.
        const QString own = s.telegramToken.section(u':', 1);
        job.secrets = {s.telegramToken, own,
                       QString::fromLatin1(QUrl::toPercentEncoding(s.telegramToken))};
    } else {
        // The event is sent in a header, so one that cannot go into a header is refused before any
        // request is made.
        if (!headerSafe(m.event))
            return refuse(QStringLiteral("ชนิดของข้อความ %1 ใช้ไม่ได้").arg(m.event.left(40)));
        request.setUrl(QUrl(s.webhookUrl, QUrl::StrictMode));
        QJsonObject o{{QStringLiteral("school"), s.school},
                      {QStringLiteral("event"), m.event},
                      {QStringLiteral("text"), m.text},
                      {QStringLiteral("details"), m.details}};
        if (m.at.isValid()) {
            // Always with its offset ("+07:00"), never "Z" or none.
            const QDateTime at = m.at.toOffsetFromUtc(m.at.offsetFromUtc());
            QString iso = at.toString(Qt::ISODate);
            if (iso.endsWith(u'Z')) iso = iso.chopped(1) + QStringLiteral("+00:00");
            o.insert(QStringLiteral("at"), iso);
        } else {
            o.insert(QStringLiteral("at"), QJsonValue::Null);
        }
        body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        request.setRawHeader("X-Tavirin-Event", m.event.toLatin1());
        request.setRawHeader("X-Tavirin-Delivery", keyText);
        if (!s.webhookSecret.isEmpty()) {
            // An HMAC-SHA256 of the exact body bytes, keyed with the secret and sent as hex; a
            // receiver must compute it over the raw body it received.
            const QByteArray mac = QMessageAuthenticationCode::hash(body, s.webhookSecret.toUtf8(),
                                                                    QCryptographicHash::Sha256);
            request.setRawHeader("X-Tavirin-Signature", "sha256=" + mac.toHex());
        }
        // A token may sit in the address's path or query: the address is never repeated.
        const QUrl u = request.url();
        job.secrets = {s.webhookSecret, s.webhookUrl, u.toString(),
                       QString::fromUtf8(u.toEncoded())};
    }
    // Only the host is kept for the reasons, so paths and queries never reach farEnd.
    job.host = request.url().host();

    request.setTransferTimeout(int(timeout_.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Cookies are neither loaded into nor saved from these requests.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tavirin"));
    if (tls_) request.setSslConfiguration(*tls_);

    QNetworkReply* reply = network_->post(request, body);
    job.reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, id] {
        const auto it = jobs_.find(id);
        if (it == jobs_.end()) return;
        Job& j = *it->second;
        const QByteArray chunk = j.reply->readAll();
        // Example: with 60 KiB held, a 10 KiB chunk adds only its first 4 KiB. The rest is read
        // and dropped so the reply does not keep it.
        if (j.answer.size() < kMaxAnswer) j.answer += chunk.left(kMaxAnswer - j.answer.size());
    });
    connect(reply, &QNetworkReply::sslErrors, this, [this, id](const QList<QSslError>& errors) {
        const auto it = jobs_.find(id);
        // The errors are only remembered and not ignored, so the request fails and answer() names
        // them.
        if (it != jobs_.end()) it->second->sslErrors = errors;
    });
    // Queued: the answer (and whatever `done` does, even to the sender) comes on a clean
    // stack, never inside the reply's own signal or abort().
    connect(
        reply, &QNetworkReply::finished, this, [this, id] { answer(id); }, Qt::QueuedConnection);
    // The transfer timeout counts only silence; this bounds the request as a whole.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, id] {
        const auto it = jobs_.find(id);
        if (it == jobs_.end() || !it->second->reply || it->second->reply->isFinished()) return;
        // Marks the job before abort(), so answer() reports no answer in time instead of the
        // cancelled operation that abort() produces.
        it->second->timedOut = true;
        it->second->reply->abort();
    });
    deadline->start(timeout_);
}

void AlertSender::answer(quint64 id) {
    const auto it = jobs_.find(id);
    if (it == jobs_.end() || !it->second->reply) return;
    Job& job = *it->second;
    QNetworkReply* reply = job.reply;
    // The reply is taken from the job first, so any later call for the same id returns at the
    // check above.
    job.reply = nullptr;
    reply->deleteLater();
    disconnect(reply, nullptr, this, nullptr);
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (job.answer.size() < kMaxAnswer) job.answer += rest.left(kMaxAnswer - job.answer.size());

    SendResult r;
    // 0 when no HTTP response arrived at all; the branch below then explains the network error.
    r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString name = channelName(job.channel);

    if (r.httpStatus == 0) {
        const QNetworkReply::NetworkError e = reply->error();
        QString why;
        // Checked first, because a deadline abort ends with OperationCanceledError.
        if (job.timedOut || e == QNetworkReply::OperationCanceledError ||
            e == QNetworkReply::TimeoutError) {
            why = QStringLiteral("%1 ไม่ตอบภายใน %2 วินาที").arg(job.host, seconds(timeout_));
        } else if (e == QNetworkReply::ConnectionRefusedError) {
            why = QStringLiteral("%1 ไม่รับการเชื่อมต่อ").arg(job.host);
        } else if (e == QNetworkReply::HostNotFoundError) {
            why = QStringLiteral("หาเครื่อง %1 ไม่พบ (ตรวจการต่ออินเทอร์เน็ตหรือ DNS)").arg(job.host);
        } else if (!job.sslErrors.isEmpty()) {
            QStringList what;
            for (const QSslError& s : std::as_const(job.sslErrors)) what << s.errorString();
            what.removeDuplicates();
            why = QStringLiteral("ใบรับรองของ %1 ไม่น่าเชื่อถือ (%2)")
                      .arg(job.host, what.join(QStringLiteral("; ")));
        } else if (e == QNetworkReply::SslHandshakeFailedError) {
            why = QStringLiteral("การเชื่อมต่อแบบปลอดภัย (TLS) กับ %1 ล้มเหลว").arg(job.host);
        } else if (e == QNetworkReply::RemoteHostClosedError) {
            why = QStringLiteral("%1 ปิดการเชื่อมต่อก่อนตอบ").arg(job.host);
        } else {
            why = reply->errorString();
        }
        r.farEnd = job.scrub(QStringLiteral("ติดต่อไม่ได้: ") + why);
        return complete(id, r);
    }

    const int status = r.httpStatus;
    // A body that is not a JSON object gives an empty object, so said stays empty.
    const QJsonObject json = QJsonDocument::fromJson(job.answer).object();
    QString said;  // the far end's own words
    if (job.channel == kLine) {
        // LINE's message, followed in brackets by its first detail, with the property name when
        // LINE gives one.
        said = json.value(QLatin1String("message")).toString();
        const QJsonArray details = json.value(QLatin1String("details")).toArray();
        if (!details.isEmpty()) {
            const QJsonObject d = details.first().toObject();
            const QString property = d.value(QLatin1String("property")).toString();
            const QString detail = d.value(QLatin1String("message")).toString();
            if (!detail.isEmpty())
                said += QStringLiteral(" (") +
                        (property.isEmpty() ? detail : property + QStringLiteral(": ") + detail) +
                        u')';
        }
        if (status >= 200 && status < 300) {
            r.delivered = true;
            r.farEnd = kDelivered;
        } else if (status == 409) {
            // Our retry key was accepted before: the message went out then.
            r.delivered = true;
            const QByteArray accepted = reply->rawHeader("x-line-accepted-request-id");
            r.farEnd = kDelivered + QStringLiteral(" (LINE รับข้อความนี้ไว้แล้วตั้งแต่ครั้งก่อน");
            // The accepted id is added only when it is plain printable ASCII, cut to 80
            // characters.
            if (!accepted.isEmpty() && headerSafe(QString::fromLatin1(accepted)))
                r.farEnd += QStringLiteral(" รหัส ") + QString::fromLatin1(accepted.left(80));
            r.farEnd += u')';
        }
    } else if (job.channel == kTelegram) {
        said = json.value(QLatin1String("description")).toString();
        if (status >= 200 && status < 300) {
            // A 2xx status alone is not enough: Telegram must also answer "ok": true.
            if (json.value(QLatin1String("ok")).toBool()) {
                r.delivered = true;
                r.farEnd = kDelivered;
            } else {
                r.farEnd = QStringLiteral("Telegram ตอบ (%1) แต่ไม่ได้บอกว่าส่งแล้ว").arg(status);
            }
        }
        const QJsonValue wait =
            json.value(QLatin1String("parameters")).toObject().value(QLatin1String("retry_after"));
        // retry_after from the body is used only when the message was not delivered, clamped to
        // 0..86400.
        if (!r.delivered && wait.isDouble())
            r.retryAfterSeconds = int(std::clamp(wait.toDouble(), 0.0, double(kMaxWait)));
    } else if (status >= 200 && status < 300) {
        r.delivered = true;
        r.farEnd = kDelivered;
    }

    if (!r.delivered) {
        // The Retry-After header is read only when the body gave no wait (still -1).
        if (r.retryAfterSeconds < 0 && reply->hasRawHeader("Retry-After")) {
            r.retryAfterSeconds =
                parseRetryAfter(reply->rawHeader("Retry-After"),
                                clock_ ? clock_->now().toUTC() : QDateTime::currentDateTimeUtc());
        }
        // farEnd is still empty here for every failure except Telegram's 2xx without ok. It gets a
        // redirect sentence for 3xx, or the status's meaning plus the far end's own cleaned words.
        if (r.farEnd.isEmpty()) {
            if (status >= 300 && status < 400)
                r.farEnd = QStringLiteral("%1 ให้ส่งไปที่อื่น (%2) ซึ่งไม่ส่งตาม").arg(name).arg(status);
            else
                r.farEnd = QStringLiteral("%1 ตอบว่า %2 (%3)")
                               .arg(name, statusMeaning(job.channel, status))
                               .arg(status);
            said = farText(said);
            if (!said.isEmpty()) r.farEnd += QStringLiteral(": ") + said;
        }
        if (r.retryAfterSeconds >= 0)
            r.farEnd += QStringLiteral(" ขอให้รอ %1 วินาที").arg(r.retryAfterSeconds);
    }
    // The whole answer is scrubbed, including the far end's words, which may repeat a token it was
    // sent.
    r.farEnd = job.scrub(r.farEnd);
    complete(id, r);
}

void AlertSender::complete(quint64 id, SendResult result) {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    // The job leaves jobs_ before done runs, so done may send again or destroy the sender.
    std::unique_ptr<Job> job = std::move(it->second);
    jobs_.erase(it);
    if (result.delivered)
        qCInfo(lcAlerts).noquote() << "alert sent by" << job->channel;
    else
        qCWarning(lcAlerts).noquote() << QStringLiteral("alert not sent by %1 (%2): %3")
                                             .arg(job->channel)
                                             .arg(result.httpStatus)
                                             .arg(result.farEnd);
    if (!job->done) return;
    // A job sent with no context calls done at once.
    if (!job->hasContext) {
        job->done(result);
        return;
    }
    QObject* context = job->context.data();
    // A context that was given but is now destroyed means the result is logged and dropped.
    if (!context) return;  // whoever asked is gone
    if (context->thread() == QThread::currentThread()) {
        job->done(result);
    } else {
        // Dropped by Qt if the context goes before it runs.
        QMetaObject::invokeMethod(
            context, [done = std::move(job->done), result] { done(result); }, Qt::QueuedConnection);
    }
}

}  // namespace tavirin
