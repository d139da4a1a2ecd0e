#!/usr/bin/python3
"""An X clipboard owner that never sends its text.

It takes the CLIPBOARD selection and leaves every request for the data itself unanswered, as a
hung or very slow application would. By default it answers a request for TARGETS, listing text
among them; with --mute it answers nothing at all. Prints "owner=1" once it owns the clipboard
and "lost=1" when another client takes it; runs until killed or until then.
"""
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event


def main():
    mute = "--mute" in sys.argv[1:]
    d = display.Display()
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    atom = d.intern_atom
    clipboard, targets = atom("CLIPBOARD"), atom("TARGETS")
    offered = [targets, atom("UTF8_STRING"), Xatom.STRING, atom("TEXT")]
    window.set_selection_owner(clipboard, X.CurrentTime)
    d.flush()
    if d.get_selection_owner(clipboard) != window:
        print("error=could not take the clipboard", flush=True)
        return 1
    print("owner=1", flush=True)
    while True:
        e = d.next_event()
        if e.type == X.SelectionClear:
            print("lost=1", flush=True)
            return 0
        if e.type != X.SelectionRequest:
            continue
        if e.target == targets and not mute:
            e.requestor.change_property(e.property, Xatom.ATOM, 32, offered)
            e.requestor.send_event(event.SelectionNotify(
                time=e.time, requestor=e.requestor, selection=e.selection, target=e.target,
                property=e.property))
            d.flush()
            print("targets-asked=1", flush=True)
        elif e.target == targets:
            print("targets-asked=1", flush=True)
        else:
            print("data-asked=1 target=%s" % d.get_atom_name(e.target), flush=True)


if __name__ == "__main__":
    sys.exit(main())
