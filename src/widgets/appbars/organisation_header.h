#pragma once

// The scrolling page header that shows the organisation's picture (the environment selection
// and services administration pages), the loader that fetches a missing picture, and the
// picture widget.

#include "widgets/appbars/app_bar_rules.h"

#include "api/http/organisation_info.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QVariantAnimation;

namespace widgets {

// The organisation a page shows, with a change signal.
class OrganisationValue final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<api::OrganisationInfo> &value() const { return m_value; }
    // Tells the listeners every time, also for the same organisation.
    void set(std::optional<api::OrganisationInfo> value);

Q_SIGNALS:
    void changed();

private:
    std::optional<api::OrganisationInfo> m_value;
};

// The picture text the header shows for an organisation: its own, or the one the services
// tier answers for its id. One request at a time; the same organisation reported again sends
// none; a reply for an organisation that is no longer the current one is dropped and the
// current one is fetched once. A failed request leaves no picture and posts an unknown-error
// notification.
class OrganisationPictureLoader final : public QObject {
    Q_OBJECT
public:
    // Answers the organisation of an id; an empty success when there is nobody to ask.
    using Fetch = std::function<QCoro::Task<meta::Result<api::OrganisationInfo>>(QString id)>;

    // `fetch` by default asks the services client of the session store's model.
    explicit OrganisationPictureLoader(OrganisationValue *organisation, Fetch fetch = {}, QObject *parent = nullptr);

    const std::optional<QString> &pictureText() const { return m_picture; }
    bool fetching() const { return m_running; }

    // The services tier's organisation of `id`, through the session store's model.
    static QCoro::Task<meta::Result<api::OrganisationInfo>> fetchFromServices(QString id);

Q_SIGNALS:
    void pictureChanged();

private:
    void load();
    QCoro::Task<void> fetch(QString id);
    void setPicture(std::optional<QString> text);

    QPointer<OrganisationValue> m_organisation;
    Fetch m_fetch;
    QString m_lastFetchedId;
    bool m_running = false;
    std::optional<QString> m_picture;
};

// The organisation picture, 330 high, cropped to fill its box: a network picture, an
// in-memory one or the brand's default, made again each time the loader's picture changes.
class BuildImage final : public QWidget {
    Q_OBJECT
public:
    explicit BuildImage(OrganisationPictureLoader *loader, QWidget *parent = nullptr);

    const PictureSource &source() const { return m_source; }
    bool hasPicture() const { return !m_pixmap.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<OrganisationPictureLoader> m_loader;
    PictureSource m_source;
    QPixmap m_pixmap;
    QNetworkAccessManager *m_network = nullptr;
};

// A page of `children` under a header with the organisation picture. The header starts at
// the height the screen width gives and shrinks to 56 pixels as the page scrolls; each load
// first scrolls to the end (800 ms).
class WithOrganisationAvatarSliverAppBar final : public QScrollArea {
    Q_OBJECT
public:
    WithOrganisationAvatarSliverAppBar(OrganisationValue *organisation, QList<QWidget *> children,
                                       OrganisationPictureLoader::Fetch fetch = {}, QWidget *parent = nullptr);

    OrganisationPictureLoader *loader() const { return m_loader; }
    BuildImage *picture() const { return m_picture; }
    QWidget *header() const { return m_header; }
    int expandedHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollToEnd();
    void layoutHeader();

    OrganisationPictureLoader *m_loader;
    QWidget *m_header;
    BuildImage *m_picture;
    QWidget *m_spacer;
    QVariantAnimation *m_scroll;
};

} // namespace widgets
