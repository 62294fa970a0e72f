/*
 * Draws 2000 identifiers from newUuid and checks that each has the lower-case version 4 form and
 * that no two are equal, using a set's final size.
 */
#include "order_model.h"

#include "printers.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace tovu;

TEST(NewUuid, IsAVersion4UuidInLowerCaseGroups)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = newUuid();
        ASSERT_TRUE(re.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
}
