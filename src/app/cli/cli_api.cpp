// velora-cli: the HTTP API's tokens and webhooks, and the API beside serve.
#include "app/cli/cli_context.h"

#include "api/api_server.h"
#include "api/api_tokens.h"
#include "api/webhook_dispatcher.h"
#include "api/webhook_outbox.h"
#include "app/core/unreachable_advice.h"
#include "common/event_pump.h"
#include "store/db/tdm.h"
#include "text/resources.h"

#include <QUrl>

#include <algorithm>

namespace velora::cli {

namespace {

// "[ADDRESS:]PORT", "[::1]:8080": the address (loopback when none is given) and the port.
bool parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    // The split is at the last colon, so an IPv6 address keeps its own colons: "[::1]:8080" gives
    // host "[::1]", whose brackets are then stripped to "::1", and port "8080"; text with no
    // colon, such as "8080", is all port and leaves the host empty.
    QString host;
    QString portText = text;
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    // The port must read as a whole number from 1 to 65535; "0", "70000" or "http" fail here
    // before either output is written.
    bool ok = false;
    const int number = portText.toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return false;
    *port = static_cast<quint16>(number);
    *address = host.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    // An empty host picks loopback; a host QHostAddress cannot read as an address gives a null
    // address, so the call fails even though *port was already set.
    return !address->isNull();
}

// The token table is prepared before any create, list or revoke touches it; on failure the reason
// goes to err and the caller exits with ExitFailed.
bool openTokens(const Context &c, const ApiTokens &tokens)
{
    QString error;
    if (tokens.prepare(&error))
        return true;
    c.err << "cannot make the table of API tokens: " << error << Qt::endl;
    return false;
}

// What serve runs beside the dial-in server: a database connection of its own
// (a download of serve writes on the station's connection meanwhile), the
// webhook deliveries and, when asked, the HTTP API on it.
class ApiRun : public QObject {
public:
    // Serve's own connection. Declared first, it is destroyed last, after the dispatcher and
    // server that were built on it. Being a QObject, ApiRun is also the context of the
    // deliveryFailed connection, which ends when the run is destroyed.
    TDM dm;
    std::unique_ptr<WebhookDispatcher> webhooks;
    // Stays null when no listen address is given, so only webhooks run.
    std::unique_ptr<ApiServer> server;
};

// Only http or https URLs with a host pass. The 250 limit counts the raw text as typed, matching
// the usage message.
bool isWebhookUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty() && text.size() <= 250;
}

} // namespace

// Name is trimmed and must be 1 to 50 characters; the creation time comes from the console clock
// as "yyyy-MM-dd HH:mm:ss". The token alone goes to out so a script can capture it, and the note
// goes to err.
int apiTokenCreate(const Context &c)
{
    const QString name = c.value("name").trimmed();
    if (name.isEmpty() || name.size() > 50)
        return c.usage(QStringLiteral("api token create: --name is required (up to 50 characters), e.g. --name payroll"));
    const std::optional<TokenScope> scope = tokenScopeFromText(c.value("scope"));
    if (!scope)
        return c.usage(QStringLiteral("api token create: --scope is read or write"));
    if (!c.openDatabase())
        return ExitFailed;
    const ApiTokens tokens(c.station.tdm);
    if (!openTokens(c, tokens))
        return ExitFailed;
    QString error;
    int id = 0;
    const std::optional<QString> token =
        tokens.create(name, *scope, c.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), &id, &error);
    if (!token) {
        c.err << "cannot store the token: " << error << Qt::endl;
        return ExitFailed;
    }
    c.out << *token << Qt::endl;
    c.err << "token " << id << " (" << name << ", " << tokenScopeText(*scope)
          << "): keep it now, the station keeps only its hash and cannot show it again" << Qt::endl;
    return ExitOk;
}

// One tab-separated line per token: number, name, scope, creation time, then "revoked" or "live".
int apiTokenList(const Context &c)
{
    if (!c.openDatabase())
        return ExitFailed;
    const ApiTokens tokens(c.station.tdm);
    std::vector<ApiTokenRow> rows;
    QString error;
    if (!tokens.list(&rows, &error)) {
        c.err << "cannot read the API tokens: " << error << Qt::endl;
        return ExitFailed;
    }
    for (const ApiTokenRow &r : rows)
        c.out << r.id << '\t' << r.name << '\t' << tokenScopeText(r.scope) << '\t' << r.created << '\t'
              << (r.revoked ? "revoked" : "live") << Qt::endl;
    return ExitOk;
}

int apiTokenRevoke(const Context &c)
{
    // Positional arguments after "api token revoke" must be exactly one integer: "3" passes, while
    // "3 4", "x" or nothing (value(0) is then empty) is a usage error.
    const QStringList words = c.options.positionalArguments().mid(3);
    bool ok = false;
    const int id = words.value(0).toInt(&ok);
    if (words.size() != 1 || !ok)
        return c.usage(QStringLiteral("api token revoke: give the token's number, e.g. velora-cli api token revoke 3 "
                                      "(velora-cli api token list shows them)"));
    if (!c.openDatabase())
        return ExitFailed;
    const ApiTokens tokens(c.station.tdm);
    bool found = false;
    QString error;
    if (!tokens.revoke(id, &found, &error)) {
        // A failure with found still false and no error text is read as an unknown number and gets
        // the list hint; any other failure shows the error.
        if (found || !error.isEmpty())
            c.err << "cannot revoke the token: " << error << Qt::endl;
        else
            c.err << "no token " << id << "; velora-cli api token list shows them" << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

int apiWebhookAdd(const Context &c)
{
    const QStringList words = c.options.positionalArguments().mid(3);
    if (words.size() != 1 || !isWebhookUrl(words.first()))
        return c.usage(QStringLiteral("api webhook add: give the receiver's URL, e.g. velora-cli api webhook add "
                                      "https://payroll.example/punches (http or https, up to 250 characters)"));
    if (!c.openDatabase())
        return ExitFailed;
    const WebhookOutbox outbox(c.station.tdm);
    QString error;
    const std::optional<WebhookRow> hook =
        outbox.add(words.first(), c.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), &error);
    if (!hook) {
        c.err << "cannot add the webhook: " << error << Qt::endl;
        return ExitFailed;
    }
    // The secret goes alone to out, like a token, and the explanation to err.
    c.out << hook->secret << Qt::endl;
    c.err << "webhook " << hook->id << " gets the records stored from now on, posted by velora-cli serve; the line "
          << "above is its secret: the receiver checks X-Velora-Signature (sha256=HMAC-SHA256 of the body) with it"
          << Qt::endl;
    return ExitOk;
}

int apiWebhookList(const Context &c)
{
    if (!c.openDatabase())
        return ExitFailed;
    std::vector<WebhookRow> hooks;
    QString error;
    if (!WebhookOutbox(c.station.tdm).list(&hooks, &error)) {
        c.err << "cannot read the webhooks: " << error << Qt::endl;
        return ExitFailed;
    }
    for (const WebhookRow &hook : hooks) {
        std::vector<qint64> waiting;
        // The count shown is the ids pending for that hook, up to the 1000000 passed; pending's
        // result is not checked.
        WebhookOutbox(c.station.tdm).pending(hook.id, 1000000, &waiting);
        c.out << hook.id << '\t' << hook.url << '\t' << hook.created << '\t' << waiting.size() << " waiting" << Qt::endl;
    }
    return ExitOk;
}

int apiWebhookRemove(const Context &c)
{
    const QStringList words = c.options.positionalArguments().mid(3);
    bool ok = false;
    const int id = words.value(0).toInt(&ok);
    if (words.size() != 1 || !ok)
        return c.usage(QStringLiteral("api webhook remove: give the webhook's number (velora-cli api webhook list shows them)"));
    if (!c.openDatabase())
        return ExitFailed;
    bool found = false;
    QString error;
    if (!WebhookOutbox(c.station.tdm).remove(id, &found, &error)) {
        // An empty error text is read as no such webhook; otherwise the store's error is shown.
        c.err << (error.isEmpty() ? QStringLiteral("no webhook %1; velora-cli api webhook list shows them").arg(id)
                                  : QStringLiteral("cannot remove the webhook: ") + error)
              << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

// Checks --http early, only when it is given, so a bad value ends in ExitUsage before anything
// starts; the parsed address is thrown away.
int checkHttpOption(const Context &c)
{
    QHostAddress address;
    quint16 port = 0;
    if (c.isSet("http") && !parseListen(c.value("http"), &address, &port))
        return c.usage(QStringLiteral("serve: --http is [ADDRESS:]PORT, e.g. 8080 (loopback only) or 0.0.0.0:8080"));
    return ExitOk;
}

// --http wins over HttpListen from the settings. An empty listen text starts only the webhook
// dispatcher. The order is parse, open the run's own database, start the dispatcher, then the
// server. Any failure sets *failed and returns null, which destroys what was built so far. On
// success the caller owns the ApiRun through the returned pointer.
std::shared_ptr<QObject> startApiServices(const Context &c, bool *failed)
{
    *failed = false;
    const QString listen = c.isSet("http") ? c.value("http") : c.station.settings.HttpListen;
    QHostAddress address;
    quint16 port = 0;
    if (!listen.isEmpty() && !parseListen(listen, &address, &port)) {
        c.err << "--http (or HttpListen under [API] in " << c.station.appDir.settingsFile() << "): " << listen
              << " is not [ADDRESS:]PORT, e.g. 8080 (loopback only) or 0.0.0.0:8080" << Qt::endl;
        *failed = true;
        return nullptr;
    }
    auto run = std::make_shared<ApiRun>();
    QString error;
    if (!run->dm.open(c.station.settings.dbConnection(c.station.appDir), &error)) {
        c.err << "the webhooks and the HTTP API cannot open the database: " << error << Qt::endl;
        *failed = true;
        return nullptr;
    }
    WebhookOptions hookOptions;
    hookOptions.clock = &c.clock;
    run->webhooks = std::make_unique<WebhookDispatcher>(run->dm, hookOptions);
    // The lambda captures the Context by reference, so the Context must outlive the returned
    // object.
    QObject::connect(run->webhooks.get(), &WebhookDispatcher::deliveryFailed, run.get(), [&c](int hookId, const QString &why) {
        c.err << "webhook " << hookId << ": delivery failed (" << why << "); the records wait in the outbox and go again later"
              << Qt::endl;
    });
    run->webhooks->start();
    if (listen.isEmpty())
        return run;
    ApiServerOptions options;
    options.deviceFamily = c.station.settings.DeviceType;
    options.rules = c.station.settings.attendance;
    options.topDepartmentName = ResourceText(Res::CompanyName);
    options.terminals = &c.station.list;
    options.clock = &c.clock;
    options.maxRequestBytes = c.station.settings.ApiMaxRequestBytes;
    options.ratePerSecond = c.station.settings.ApiRequestsPerSecond;
    options.rateBurst = c.station.settings.ApiRequestBurst;
    // The jobs work as records download and persons upload do, on worker
    // threads of their own beside the server's.
    ApiTerminalWork work;
    const Station &station = c.station;
    work.workers = c.station.recordWorkerSetup();
    work.workers.clock = &c.clock;
    work.stationFolder = station.appDir.path();
    work.autoDelRec = station.settings.AutoDelRec;
    work.autoDisconnect = station.settings.AutoDisconnect;
    // As many terminals at once as serve's scheduled downloads read (--jobs).
    work.terminalsAtOnce = std::max(1, jobsOption(c));
    work.echo = &c.surface;
    // Both callbacks hold references to the station and its list, so the same lifetime rule
    // applies as for the Context.
    work.unreachableAdvice = [&station](const TerminalRow &row) { return UnreachableAdvice(station, row); };
    work.terminalEnded = [&list = c.station.list](const TerminalRow &after) { list.learnFrom(after); };
    options.terminalWork = work;
    run->server = std::make_unique<ApiServer>(run->dm, options);
    // start returns the port it bound, or 0 on failure with the reason in error.
    const quint16 bound = run->server->start(address, port, &error);
    if (bound == 0) {
        c.err << "the HTTP API cannot listen on " << address.toString() << " port " << port << " (" << error
              << "): stop the program that holds it, or choose another with --http" << Qt::endl;
        *failed = true;
        return nullptr;
    }
    c.err << "HTTP API on http://" << (address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']') : address.toString())
          << ':' << bound << "/api/v1/" << Qt::endl;
    return run;
}

void holdApiJobs(QObject *services, bool held, const Clock &clock)
{
    // services is whatever startApiServices returned. A null pointer, another object, or a run
    // without a server (webhooks only) makes this a no-op.
    auto *run = dynamic_cast<ApiRun *>(services);
    ApiJobs *jobs = run && run->server ? run->server->jobs() : nullptr;
    if (!jobs)
        return;
    // Holding blocks until no job is running, through waitUntil on the given clock; releasing
    // returns at once.
    jobs->hold(held);
    // What runs ends first (a silent terminal within its time-out).
    if (held)
        waitUntil([jobs] { return jobs->running() == 0; }, -1, clock);
}

} // namespace velora::cli
