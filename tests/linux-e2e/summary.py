"""GoogleTest's closing lines, which scripts/test.sh counts: one driver's
ran, passed, skipped and failed names, each list with its own heading."""


def closing_lines(ran, what, total_ms, passed, skipped, failed, prefix=""):
    """Prints the lines after a run of `ran` `what` ("tests", "desktops"),
    each listed name after `prefix`."""
    print(f"[==========] {ran} {what} ran. ({total_ms} ms total)")
    print(f"[  PASSED  ] {len(passed)} tests.")
    if skipped:
        print(f"[  SKIPPED ] {len(skipped)} tests, listed below:")
        for n in skipped:
            print(f"[  SKIPPED ] {prefix}{n}")
    if failed:
        print(f"[  FAILED  ] {len(failed)} tests, listed below:")
        for n in failed:
            print(f"[  FAILED  ] {prefix}{n}")
