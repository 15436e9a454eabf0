/*
 * Starts a sound and returns at once; the player it creates belongs to the application and deletes
 * itself when it stops, fails or does not start.
 */
#include "services/Sound.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QUrl>

void playSound(const QString& sound)
{
    if (sound.isEmpty())
        return;
    if (sound.compare(QLatin1String("beep"), Qt::CaseInsensitive) == 0) {
        QApplication::beep();
        return;
    }
    auto* player = new QMediaPlayer(QCoreApplication::instance());
    QObject::connect(player, &QMediaPlayer::stateChanged, player, [player](QMediaPlayer::State state) {
        if (state == QMediaPlayer::StoppedState)
            player->deleteLater();
    });
    // A file that cannot be played never changes state; without this the player would stay.
    QObject::connect(player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), player, &QObject::deleteLater);
    player->setMedia(QUrl::fromLocalFile(sound));
    player->play();
    // This may repeat a deletion already scheduled above, which is harmless: the object is still
    // destroyed once.
    if (player->state() == QMediaPlayer::StoppedState)
        player->deleteLater();
}
