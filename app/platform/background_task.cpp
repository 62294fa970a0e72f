/*
 * Wraps a task in a coroutine that swallows and logs its exceptions.
 */
#include "background_task.h"

#include <exception>

namespace tovu {

void runInBackground(QCoro::Task<> task, const QLoggingCategory &category, const char *what)
{
    // Values come in as parameters because the coroutine frame copies them; captures would die
    // with the temporary lambda.
    [](QCoro::Task<> t, const QLoggingCategory *log, const char *what) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qCWarning((*log)) << what << "failed:" << e.what();
        } catch (...) {
            qCWarning((*log)) << what << "failed";
        }
    }(std::move(task), &category, what);
}

} // namespace tovu
