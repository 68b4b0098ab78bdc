/*
 * Puts a title bar on screen at once and fills in the page below it when data arrives. The
 * constructor lays out the bar and a placeholder stretch, then starts a coroutine that awaits the
 * standard object's header. With a header, the coroutine builds a request and hands it to the
 * process-wide page factory, whose widget takes the stretch's place. The factory therefore has to
 * be installed before the header arrives, since it is asked only once per dialog.
 */
#include "form/preview_form_configuration_dialog.h"

#include "form/record_form.h"
#include "meta/log/console.h"
#include "record/header_service.h"
#include "widgets/dialogs/dialog_action_buttons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace form {

namespace {

PreviewPageFactory &pageFactory()
{
    static PreviewPageFactory factory;
    return factory;
}

// Made outside the coroutine (no braced lists in coroutine bodies).
PreviewPageRequest previewRequest(const meta::RecordKey &recordKey, const std::optional<miravolt_api::FormConfig> &config,
                                  const miravolt_api::ObjectKey &standardObject, const miravolt_api::ObjectHeader &header)
{
    return PreviewPageRequest{recordKey, config,
                              PreviewSetup::initialSource(standardObject, PreviewSetup::attributeSetId(header))};
}

} // namespace

PreviewPageFactory setPreviewPageFactory(PreviewPageFactory factory)
{
    return std::exchange(pageFactory(), std::move(factory));
}

PreviewFormConfigurationDialog::PreviewFormConfigurationDialog(const QString &title,
                                                               std::optional<miravolt_api::FormConfig> formConfiguration,
                                                               miravolt_api::ObjectKey objectKey,
                                                               StandardHeaderFetch fetch, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_config(std::move(formConfiguration)),
      m_objectKey(std::move(objectKey)), m_recordKey(PreviewSetup::recordKey(m_objectKey)), m_fetch(std::move(fetch)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("PreviewFormConfigurationDialog"));
    // The opener installed below passes an empty fetch, and calling an empty std::function throws,
    // so the default is filled in before the load starts.
    if (!m_fetch)
        m_fetch = [](const miravolt_api::ObjectKey &key) { return record::fetchHeader(key.objecttype(), key.int32value()); };
    // Qt has no text scale of its own: the dialog's text is kept at most 1.3 times the
    // application's.
    QFont capped = font();
    const qreal base = QApplication::font().pointSizeF();
    // With an application font of 10 points, a 16 point dialog font becomes 13 and a 12 point one
    // stays. pointSizeF is -1 for a font sized in pixels, hence the test of base.
    if (base > 0 && capped.pointSizeF() > base * 1.3)
        capped.setPointSizeF(base * 1.3);
    setFont(capped);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PreviewAppBar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(0xFF215389));
    barPalette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(barPalette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("PreviewTitle"));
    row->addWidget(label, 1);
    auto *close = new widgets::CloseButtonWidget(bar);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    m_layout->addWidget(bar);
    m_layout->addStretch(1);
    // Comes last because the coroutine runs at once up to its first suspension: a fetch that is
    // already finished places the page from inside this constructor.
    loadStandardObjectHeader();
}

QCoro::Task<void> PreviewFormConfigurationDialog::loadStandardObjectHeader()
{
    // Once per dialog: the body shows the same content whichever build asks.
    QPointer<PreviewFormConfigurationDialog> self(this);
    // Copied into the coroutine, as the fetch takes the key by reference and the dialog may be
    // closed while it runs.
    const miravolt_api::ObjectKey key = m_objectKey;
    std::optional<miravolt_api::ObjectHeader> header;
    try {
        header = co_await m_fetch(key);
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("could not load the standard object's header: ") + error.what());
    }
    // A failed fetch ends here too, with no header. No member may be touched after the await until
    // self is known to be alive.
    if (!self || !header)
        co_return;
    // Set before the page is made, so headerLoaded() can be true while body() is null.
    m_loaded = true;
    const PreviewPageRequest request = previewRequest(m_recordKey, m_config, key, *header);
    if (!pageFactory()) {
        meta::consolePrint("no object page to preview " + m_recordKey.storageKey());
        co_return;
    }
    m_body = pageFactory()(request, this);
    if (m_body) {
        // Item 0 is the bar and item 1 the stretch; takeAt gives up ownership, so the stretch is
        // deleted here.
        delete m_layout->takeAt(1);
        m_layout->addWidget(m_body, 1);
    }
}

void installPreviewFormConfigurationDialog()
{
    setFormPreviewOpener([](QWidget *context, const QString &title,
                            const std::optional<miravolt_api::FormConfig> &config, const miravolt_api::ObjectKey &key) {
        auto *dialog = new PreviewFormConfigurationDialog(title, config, key, {}, context ? context->window() : nullptr);
        // open() returns at once, so the dialog deletes itself when closed, even in the middle of
        // a fetch.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

} // namespace form

#include "moc_preview_form_configuration_dialog.cpp"
