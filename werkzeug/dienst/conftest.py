import pytest

from klient import Dienst


@pytest.fixture(scope="module")
def laufender_dienst(tmp_path_factory):
    with Dienst(tmp_path_factory.mktemp("dienst")) as dienst:
        yield dienst


@pytest.fixture
def dienst(laufender_dienst):
    """One service per test module, reset before each test."""
    laufender_dienst.zuruecksetzen()
    laufender_dienst.einstellungen(verarbeitung_s=[0, 0, 0], langsam_pruefen=False)
    return laufender_dienst
