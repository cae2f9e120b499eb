"""Reading a systemd unit file the way systemd does: sections of key=value
lines, a key given twice keeps both values, an empty assignment clears what
came before, comments and blank lines ignored."""
import shlex


def read_unit(path):
    """{section: {key: [values]}} of the unit at path."""
    sections = {}
    current = None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith(("#", ";")):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
                continue
            key, _, value = line.partition("=")
            values = current.setdefault(key.strip(), [])
            if value.strip():
                values.append(value.strip())
            else:
                values.clear()
    return sections


def words(unit, section, key):
    """Every space-separated word of every value of key."""
    return [word for value in unit.get(section, {}).get(key, []) for word in value.split()]


def last(unit, section, key, default=None):
    values = unit.get(section, {}).get(key, [])
    return values[-1] if values else default


def exec_start(unit):
    """The command line of the service's one ExecStart=, as argv."""
    commands = unit["Service"]["ExecStart"]
    if len(commands) != 1:
        raise AssertionError("expected one ExecStart=, found %r" % commands)
    return shlex.split(commands[0].lstrip("-@:+!"))
