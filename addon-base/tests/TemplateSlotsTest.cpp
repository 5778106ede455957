/*
 * Checks that template paths kept in the settings can be stored, read back and emptied per slot,
 * and that presetting from a folder of shipped files leaves a slot alone when it already holds a
 * path.
 */
#include "addon-base/TemplateSlots.h"

#include "testsupport/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace templateslots = tavik::templateslots;

namespace {

TEST(TemplateSlots, StoredInTheSettingsKeyOfTheCallback) {
    testsupport::clearSettings();
    templateslots::store(3, "/tmp/vorlage3.docx");
    EXPECT_EQ(templateslots::stored(3), "/tmp/vorlage3.docx");
    EXPECT_EQ(templateslots::caption(4), "3. Klasse 2. HJ");
    templateslots::store(3, "");
    EXPECT_EQ(templateslots::stored(3), "");
}

TEST(TemplateSlots, ShippedTemplatesFillOnlyEmptySlots) {
    testsupport::clearSettings();
    testsupport::TempDir shipped;
    // Empty files are enough, as the checks compare paths and not contents; slot 4 gets none,
    // which the last check relies on.
    for (int slot : {1, 2, 3, 6}) {
        QFile f(templateslots::shippedTemplate(slot, shipped.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    templateslots::store(2, "/eigene/vorlage.docx");
    templateslots::presetShippedTemplates(shipped.path());
    EXPECT_EQ(templateslots::stored(2), "/eigene/vorlage.docx");
    for (int slot : {1, 3, 6})
        EXPECT_EQ(templateslots::stored(slot),
                  shipped.file("Zeugnis " + templateslots::caption(slot) + ".docx"));
    // A slot without a shipped file stays empty.
    EXPECT_EQ(templateslots::stored(4), "");
}

} // namespace
