"""ketra.AsyncWindow and ketra.send_async on a real asyncio loop: the procedure runs on the
loop's own thread for messages from another process, timers included; a send to a busy window
leaves the loop running; a cancelled send leaves nothing hung."""

import asyncio
import threading

import pytest

import ketra
from conftest import WAIT_S, program

MSG = ketra.WM_USER + 5


def run(coroutine):
    """Runs the test's coroutine on a new loop, bounded so that a hang fails instead of stalling."""
    async def bounded():
        return await asyncio.wait_for(coroutine, WAIT_S)
    return asyncio.run(bounded())


async def ketra_send(*args):
    """ketra-send in another process, awaited on the loop (which keeps running meanwhile)."""
    process = await asyncio.create_subprocess_exec(program("KETRA_SEND"), *map(str, args),
                                                   stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
    out, err = await process.communicate()
    assert process.returncode == 0, f"ketra-send {args}: {err.decode()}"
    return out.decode().strip()


def test_the_procedure_runs_on_the_loops_thread_for_sends_posts_and_timers_from_elsewhere():
    async def main():
        loop_thread = threading.get_ident()
        seen = []
        timer_fired = asyncio.Event()

        def proc(hwnd, msg, wparam, lparam):
            seen.append((threading.get_ident(), msg, wparam))
            if msg == ketra.WM_TIMER:
                ketra.kill_timer(hwnd, 3)
                timer_fired.set()
            return wparam * 3

        async with ketra.AsyncWindow(proc) as window:
            assert await ketra_send(window.handle, "--msg", MSG, "--wparam", 14) == "result 42"
            await ketra_send(window.handle, "--msg", MSG, "--wparam", 2, "--post")
            # A send from this loop's own coroutine to its own window: the loop is not blocked.
            assert await ketra.send_async(window.handle, MSG, 5) == 15
            ketra.set_timer(window.handle, 3, 10)
            await timer_fired.wait()
            while (MSG, 2) not in [(m, w) for _, m, w in seen]:
                await ketra.send_async(window.handle, MSG, 0)  # the post is taken before the send's answer
        assert {thread for thread, _, _ in seen} == {loop_thread}
        # A send waiting is delivered before a post waiting: only the first one's place is sure.
        received = [w for _, m, w in seen if m == MSG]
        assert received[0] == 14 and {2, 5} <= set(received)
        assert window.handle == 0
    run(main())


def test_other_coroutines_run_while_a_send_waits_on_a_busy_window():
    release = threading.Event()
    entered = threading.Event()

    def busy(hwnd, msg, wparam, lparam):
        if msg == MSG:
            entered.set()
            assert release.wait(WAIT_S), "never released"
        return 7

    async def main():
        with ketra.Window(busy) as hung:
            def release_on_message(hwnd, msg, wparam, lparam):
                if msg == MSG + 1:
                    release.set()
                return 0

            async with ketra.AsyncWindow(release_on_message) as window:
                send = asyncio.ensure_future(ketra.send_async(hung.handle, MSG))
                await asyncio.get_running_loop().run_in_executor(None, entered.wait, WAIT_S)
                assert not send.done()
                # Only the loop can take this post from another process; it ends the busy send.
                await ketra_send(window.handle, "--msg", MSG + 1, "--post")
                assert await send == 7
    run(main())


def test_a_cancelled_send_ends_at_once_and_leaves_the_loop_and_the_window_working():
    release = threading.Event()
    entered = threading.Event()

    def busy(hwnd, msg, wparam, lparam):
        if msg == MSG:
            entered.set()
            assert release.wait(WAIT_S), "never released"
        return wparam

    async def main():
        with ketra.Window(busy) as hung:
            send = asyncio.ensure_future(ketra.send_async(hung.handle, MSG, 1))
            await asyncio.get_running_loop().run_in_executor(None, entered.wait, WAIT_S)
            send.cancel()
            with pytest.raises(asyncio.CancelledError):
                await send
            release.set()
            # The window's thread goes on: the next send is answered.
            assert await ketra.send_async(hung.handle, MSG + 1, 9) == 9
        with pytest.raises(ketra.Error) as error:
            await ketra.send_async(hung.handle, MSG)
        assert error.value.code == ketra.ERROR_INVALID_WINDOW_HANDLE
    run(main())


def test_wm_quit_to_the_loops_thread_closes_its_windows():
    async def main():
        def proc(hwnd, msg, wparam, lparam):
            if msg == ketra.WM_CLOSE:
                ketra.post_message(0, ketra.WM_QUIT, 0, 0)  # a thread message to this very thread
            return 0

        first, second = ketra.AsyncWindow(proc), ketra.AsyncWindow(proc)
        await ketra_send(first.handle, "--close")
        await first.wait_closed()
        await second.wait_closed()
        assert first.handle == second.handle == 0
        with pytest.raises(TypeError):
            ketra.AsyncWindow(42)  # not callable
    run(main())
