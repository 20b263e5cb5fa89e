#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Plays a video file in real time in a player and says how long it played.

    players.py gstreamer FILE   GStreamer's playbin into a synchronised fakesink
    players.py vlc FILE         libvlc with the dummy video and audio outputs

Prints one line: `played SECONDS` (from the player's start of play to its end of stream, on
the monotonic clock) and, for GStreamer, `ends SECONDS` (where the last picture the sink was
given ends: its time stamp plus its length); or `refused: WHY` and exit status 1 when the player
reports an error or plays nothing.
"""
import sys
import threading
import time

TIMEOUT = 600  # seconds: the whole default video is 178.3 s


def gstreamer(path):
    import gi
    gi.require_version('Gst', '1.0')
    from gi.repository import Gst
    Gst.init(None)
    play = Gst.ElementFactory.make('playbin', None)
    sink = Gst.ElementFactory.make('fakesink', None)
    if not play or not sink:
        return 'refused: no playbin or fakesink'
    sink.set_property('sync', True)
    sink.set_property('signal-handoffs', True)
    ends = []

    def handoff(_sink, buf, _pad):
        if buf.pts != Gst.CLOCK_TIME_NONE:
            d = buf.duration if buf.duration != Gst.CLOCK_TIME_NONE else 0
            ends.append((buf.pts + d) / Gst.SECOND)

    sink.connect('handoff', handoff)
    play.set_property('video-sink', sink)
    play.set_property('audio-sink', Gst.ElementFactory.make('fakesink', None))
    play.set_property('uri', Gst.filename_to_uri(path))
    bus = play.get_bus()
    play.set_state(Gst.State.PLAYING)
    start = None
    end = time.monotonic() + TIMEOUT
    result = 'refused: no end of stream within %d s' % TIMEOUT
    while time.monotonic() < end:
        msg = bus.timed_pop_filtered(100 * Gst.MSECOND, Gst.MessageType.ERROR | Gst.MessageType.EOS
                                     | Gst.MessageType.STATE_CHANGED)
        if not msg:
            continue
        if msg.type == Gst.MessageType.STATE_CHANGED and msg.src == play:
            if msg.parse_state_changed()[1] == Gst.State.PLAYING and start is None:
                start = time.monotonic()
        elif msg.type == Gst.MessageType.ERROR:
            err, _ = msg.parse_error()
            result = 'refused: ' + err.message
            break
        elif msg.type == Gst.MessageType.EOS:
            if start is None or not ends:
                result = 'refused: no picture'
            else:
                result = 'played %.3f ends %.3f' % (time.monotonic() - start, max(ends))
            break
    play.set_state(Gst.State.NULL)
    return result


def vlc(path):
    import vlc as libvlc
    # A still picture (an animated one's first: VLC animates none) is shown for a second.
    instance = libvlc.Instance(['--intf', 'dummy', '--vout', 'dummy', '--aout', 'dummy', '--no-video-title-show',
                                '--quiet', '--image-duration', '1'])
    player = instance.media_player_new()
    player.set_media(instance.media_new_path(path))
    done = threading.Event()
    times = {}
    events = player.event_manager()
    events.event_attach(libvlc.EventType.MediaPlayerPlaying,
                        lambda _e: times.setdefault('start', time.monotonic()))

    def finished(kind):
        times.setdefault('end', time.monotonic())
        times.setdefault('how', kind)
        done.set()

    events.event_attach(libvlc.EventType.MediaPlayerEndReached, lambda _e: finished('end'))
    events.event_attach(libvlc.EventType.MediaPlayerEncounteredError, lambda _e: finished('error'))
    player.play()
    shown = False  # whether a picture ever reached the video output
    end = time.monotonic() + TIMEOUT
    while not done.wait(0.02) and time.monotonic() < end:
        shown = shown or player.video_get_size(0)[0] > 0
    player.stop()
    if times.get('how') != 'end' or 'start' not in times:
        return 'refused: ' + times.get('how', 'no end within %d s' % TIMEOUT)
    if not shown:
        return 'refused: no picture'
    return 'played %.3f' % (times['end'] - times['start'])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('gstreamer', 'vlc'):
        sys.exit(__doc__)
    line = (gstreamer if sys.argv[1] == 'gstreamer' else vlc)(sys.argv[2])
    print(line)
    sys.exit(1 if line.startswith('refused') else 0)


if __name__ == '__main__':
    main()
