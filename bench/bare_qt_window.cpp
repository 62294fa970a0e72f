// The baseline of the cold-start benchmark: a bare Qt main window with an empty page, which says
// when its first frame is over and ends.

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Page final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x1C, 0x1C, 0x1E));
        if (m_reported)
            return;
        m_reported = true;
        // Said once the frame is over (painted and flushed), as the program's probe does.
        QTimer::singleShot(0, qApp, [] {
            std::printf("first paint\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 800);
    window.setCentralWidget(new Page);
    window.show();
    return QApplication::exec();
}
