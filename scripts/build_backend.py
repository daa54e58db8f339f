"""Build backend for pip: runs the project's CMake build and packs the
module and its type stubs into a wheel.

Standard library only (pip finds nothing to download on an offline machine).
The CMake install rules decide what goes in; this file only drives CMake and
writes the wheel's metadata. The build tree is build/wheel in the source
tree, so a second `pip install .` rebuilds only what changed.
"""

import base64
import hashlib
import io
import os
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import tomllib
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _project():
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        return tomllib.load(f)["project"]


def _dist_name():
    p = _project()
    return f"{p['name'].replace('-', '_')}-{p['version']}"


def _tag():
    impl = f"cp{sys.version_info.major}{sys.version_info.minor}"
    plat = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{impl}-{impl}-{plat}"


def _metadata():
    p = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {p['name']}",
        f"Version: {p['version']}",
        f"Summary: {p['description']}",
        f"Requires-Python: {p['requires-python']}",
    ]
    readme = os.path.join(ROOT, p.get("readme", "README.md"))
    body = ""
    if os.path.exists(readme):
        lines.append("Description-Content-Type: text/markdown")
        with open(readme, encoding="utf-8") as f:
            body = f.read()
    return "\n".join(lines) + "\n\n" + body


def _wheel_file():
    return ("Wheel-Version: 1.0\nGenerator: tavrel build_backend\n"
            f"Root-Is-Purelib: false\nTag: {_tag()}\n")


def _write_dist_info(directory):
    info = os.path.join(directory, f"{_dist_name()}.dist-info")
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    with open(os.path.join(info, "WHEEL"), "w", encoding="utf-8") as f:
        f.write(_wheel_file())
    return os.path.basename(info)


def _run(cmd):
    print("+", " ".join(cmd), file=sys.stderr, flush=True)
    subprocess.run(cmd, check=True, stdout=sys.stderr)


def _build_and_stage(staging, config_settings):
    settings = config_settings or {}
    build = settings.get("build-dir") or os.path.join(ROOT, "build", "wheel")
    configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                 "-DBUILD_TESTING=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                 "-DTAVREL_INSTALL_PYTHONDIR=."]
    if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        configure[1:1] = ["-G", "Ninja"]
    _run(configure)
    _run(["cmake", "--build", build, "--parallel"])
    _run(["cmake", "--install", build, "--prefix", staging, "--component", "python"])


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{arcname},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _write_dist_info(metadata_directory)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory() as staging:
        _build_and_stage(staging, config_settings)
        info = _write_dist_info(staging)
        name = f"{_dist_name()}-{_tag()}.whl"
        records = []
        os.makedirs(wheel_directory, exist_ok=True)
        with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as whl:
            files = []
            for dirpath, _, filenames in os.walk(staging):
                for fn in filenames:
                    files.append(os.path.relpath(os.path.join(dirpath, fn), staging))
            # dist-info last, RECORD at the very end, as installers expect.
            files.sort(key=lambda p: (p.startswith(info), p))
            for rel in files:
                with open(os.path.join(staging, rel), "rb") as f:
                    data = f.read()
                arcname = rel.replace(os.sep, "/")
                whl.writestr(arcname, data)
                records.append(_record_line(arcname, data))
            record = f"{info}/RECORD"
            records.append(f"{record},,")
            whl.writestr(record, "\n".join(records) + "\n")
    return name


def build_sdist(sdist_directory, config_settings=None):
    name = _dist_name()
    skip = {".git", "build", "__pycache__"}
    os.makedirs(sdist_directory, exist_ok=True)
    with tarfile.open(os.path.join(sdist_directory, f"{name}.tar.gz"), "w:gz") as tar:
        for dirpath, dirnames, filenames in os.walk(ROOT):
            dirnames[:] = sorted(d for d in dirnames if d not in skip)
            for fn in sorted(filenames):
                if fn == ".git":
                    continue
                full = os.path.join(dirpath, fn)
                tar.add(full, arcname=os.path.join(name, os.path.relpath(full, ROOT)))
        info = tarfile.TarInfo(os.path.join(name, "PKG-INFO"))
        data = _metadata().encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    return f"{name}.tar.gz"
