#pragma once

// The progress tracker view: the content its builder makes, or, while the model is modal and
// nothing loads, a status strip in its place that fades in (invisible for 250 ms, then 500 ms
// to full opacity, on meta::clock()). What it shows is widgets::progressStripLook.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace meta {
class ProgressTrackerModel;
}

namespace widgets {

class FadeInAnimation;

struct ProgressTrackerOptions {
    // Replaces the model's status text.
    std::optional<QString> statusText;
    // Offered only while the failure is ambiguous.
    std::optional<QString> subtitle;
    std::function<void()> onTap;
};

class ProgressTracker final : public QWidget {
    Q_OBJECT

public:
    ProgressTracker(meta::ProgressTrackerModel *model, std::function<QWidget *(QWidget *parent)> builder,
                    ProgressTrackerOptions options = {}, QWidget *parent = nullptr);
    ~ProgressTracker() override;

    // The content once built; hidden while the strip shows.
    QWidget *content() const { return m_content; }
    // The fading frame of the strip; null while the content shows.
    FadeInAnimation *strip() const { return m_fade; }
    // The status message inside the strip; null while the content shows.
    QWidget *statusMessage() const { return m_message; }

private:
    void rebuild();

    QPointer<meta::ProgressTrackerModel> m_model;
    std::function<QWidget *(QWidget *parent)> m_builder;
    ProgressTrackerOptions m_options;
    int m_listener = 0;
    QWidget *m_content = nullptr;
    FadeInAnimation *m_fade = nullptr;
    QWidget *m_holder = nullptr;
    QWidget *m_message = nullptr;
    QString m_shownKey;
};

} // namespace widgets
