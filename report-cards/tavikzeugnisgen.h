#pragma once

#include "dialog-frames/MetroStartClosedlg.h"

#include <QString>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tavikzeugnis {

class RadioGroup;

// The object behind one entry of the template list: the template document and its slot.
class TVorlage {
public:
    TVorlage(QString pfad, int ind) : m_fpfad(std::move(pfad)), m_find(ind) {}
    const QString& pfad() const { return m_fpfad; }
    int ind() const { return m_find; }

private:
    QString m_fpfad;
    int m_find;
};

// The template dialog: offers the configured report templates with the one for the class level
// and half-year preselected, a sort order, and runs the mail merge with the saved workbook. While
// the merge runs, Start and Close are disabled and the window does not close; afterwards it says
// where the merged document is. It follows the report data dialog in its place: its close
// button ("Zurück") goes back there, a merge ends both (result mrOk).
class TFzeugnisgen : public dialogframes::TMetroStartClosedialog {
    Q_OBJECT

public:
    explicit TFzeugnisgen(platform::Application& app, QWidget* parent = nullptr);
    ~TFzeugnisgen() override;

    int klassenstufe() const { return m_fklassenstufe; }
    void setklassenstufe(int level) { m_fklassenstufe = level; }
    const QString& filename() const { return m_ffilename; }
    // Stores the settings key and rebuilds the template list from it (preselection included).
    void setfilename(const QString& name);
    const QString& dataset() const { return m_fdataset; }
    void setdataset(const QString& path) { m_fdataset = path; }
    // Whether the workbook holds marks ("Mit Noten"): without them a template's "ohne Noten"
    // twin is merged where there is one.
    void setmitnoten(bool withMarks) { m_mitNoten = withMarks; }
    // The class (its identity, see classIdentity) whose last sort order and PDF choice the
    // dialog offers and keeps.
    void setklasse(const QString& classId);
    int anzahltemplates() const { return getanzahltemplates(); }
    int getanzahltemplates() const;
    int berechneitemindex() const;

    int execute() { return exec(); }

protected:
    bool mayClose() const override { return !m_merging; }
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AdvMetroFormCreate();
    void StartbtnClick();
    void setMerging(bool merging);
    void saveChoices();

    QComboBox* m_vorlagen;
    RadioGroup* m_sortierung;
    QCheckBox* m_pdfBox;
    QLabel* m_status;
    std::vector<std::unique_ptr<TVorlage>> m_objects; // owned by the list, one per entry
    QString m_ffilename;
    int m_fklassenstufe = 0;
    QString m_fdataset;
    bool m_mitNoten = true;
    bool m_merging = false;
    QString m_classId;
};

} // namespace tavikzeugnis
