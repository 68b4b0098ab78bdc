#pragma once

#include "form/style_preview_rules.h"

#include <QPointer>
#include <QWidget>

namespace meta {
class FieldState;
}

namespace form {

// The record input of a style field: previews the present style and, on a tap, opens the
// style picker and writes the chosen style. A read-only field shows its preview only.
class StyleInput final : public QWidget {
    Q_OBJECT
public:
    explicit StyleInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~StyleInput() override;

    StylePreview preview() const;
    bool isSelectorDialog() const;
    // The preview (or the button text) shown now.
    QWidget *shown() const { return m_shown; }
    void openPicker();
    // Ends a running cross-fade at once.
    void finishFade();

private:
    void rebuild();
    void write(const miravolt_api::Style &style);

    meta::FieldState &m_fieldState;
    int m_listener = -1;
    QPointer<QWidget> m_shown;
    std::optional<StylePreview> m_previewShown;
    bool m_readOnlyShown = false;
    std::string m_styleTextShown;
};

} // namespace form
