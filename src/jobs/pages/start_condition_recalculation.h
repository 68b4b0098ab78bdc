#pragma once

// The strip "Re-Calculating Condition..." with a progress bar, shown while a condition
// recalculation job of the server is processing (the code list editor shows it); an empty
// box otherwise. Its state is jobs::ConditionRecalculationModel.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace jobs {
class ConditionRecalculationModel;
}

namespace jobs_pages {

class StartConditionRecalculation final : public QWidget {
    Q_OBJECT

public:
    explicit StartConditionRecalculation(QWidget *parent = nullptr);

    const jobs::ConditionRecalculationModel &model() const { return *m_model; }
    // The strip's content; hidden while no recalculation processes.
    QWidget *strip() const { return m_strip; }
    QLabel *label() const { return m_label; }
    QProgressBar *progressBar() const { return m_bar; }

private:
    void refresh();

    jobs::ConditionRecalculationModel *m_model;
    QWidget *m_strip;
    QLabel *m_label;
    QProgressBar *m_bar;
};

} // namespace jobs_pages
