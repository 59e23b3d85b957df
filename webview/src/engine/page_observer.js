// Runs in every document of the page, in the client's own script world: the
// page shares its elements with this script but none of its variables, and
// this script only looks, never changes the page or its events.
//
// It tells the client what a screen reader would announce, which the web
// engine does not pass on: the new text of the page's live regions
// (aria-live, and the roles status, log and alert, which are live by
// nature), and the new value of the focused drop-down list as the keys
// change it. And it tells the client of Escape that the page did not use,
// which then takes the keyboard back to the title bar: the web engine keeps
// Escape to itself.
(function () {
    "use strict";
    if (typeof qt === "undefined" || !qt.webChannelTransport || typeof QWebChannel === "undefined") {
        return;
    }

    const IMPLIED = { status: "polite", log: "polite", alert: "assertive" };
    const LIVE = "[aria-live], [role~=status], [role~=log], [role~=alert]";
    const regions = new WeakMap();
    let nextRegion = 1;
    let reports = null;

    function politeness(element) {
        const stated = (element.getAttribute("aria-live") || "").trim().toLowerCase();
        if (stated === "polite" || stated === "assertive" || stated === "off") {
            return stated;
        }
        for (const role of (element.getAttribute("role") || "").trim().toLowerCase().split(/\s+/)) {
            if (IMPLIED[role]) {
                return IMPLIED[role];
            }
        }
        return "off";
    }

    // The live region a changed node belongs to: its nearest live ancestor
    // (or itself); none when that says "off" or the region is hidden.
    function regionOf(node) {
        const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
        const region = element ? element.closest(LIVE) : null;
        if (!region || politeness(region) === "off") {
            return null;
        }
        if (region.closest("[aria-hidden=true]") || region.getClientRects().length === 0) {
            return null;
        }
        return region;
    }

    function idOf(region) {
        if (!regions.has(region)) {
            regions.set(region, nextRegion++);
        }
        return regions.get(region);
    }

    function textOf(node) {
        if (node.nodeType === Node.TEXT_NODE) {
            return node.data;
        }
        if (node.nodeType === Node.ELEMENT_NODE) {
            return node.innerText || node.textContent || "";
        }
        return "";
    }

    function isBusy(region) {
        return (region.getAttribute("aria-busy") || "").toLowerCase() === "true";
    }

    function atomic(region) {
        return (region.getAttribute("aria-atomic") || "").toLowerCase() === "true";
    }

    // One announcement per region for each batch of changes: what was added
    // to it, or all of it for an atomic region or one no longer busy.
    function changed(records) {
        const said = new Map();
        const whole = new Set();
        function add(region, node) {
            if (!region || isBusy(region)) {
                return;
            }
            if (atomic(region) || node === null) {
                whole.add(region);
            }
            const parts = said.get(region) || [];
            if (node !== null) {
                parts.push(textOf(node));
            }
            said.set(region, parts);
        }
        for (const record of records) {
            if (record.type === "attributes") {
                const region = regionOf(record.target);
                if (region === record.target) {
                    add(region, null);
                }
            } else if (record.type === "characterData") {
                add(regionOf(record.target), record.target);
            } else {
                // A node put into the page that is a region itself (an
                // alert, say) says what it holds as it comes.
                for (const node of record.addedNodes) {
                    add(regionOf(node), node);
                }
            }
        }
        for (const [region, parts] of said) {
            const text = (whole.has(region) ? textOf(region) : parts.join(" ")).replace(/\s+/g, " ").trim();
            if (text) {
                reports.regionChanged(idOf(region), text, politeness(region) === "assertive");
            }
        }
    }

    function selectedText(select) {
        const chosen = select.selectedOptions;
        return Array.from(chosen, option => option.label || option.text).join(", ");
    }

    new QWebChannel(qt.webChannelTransport, channel => {
        reports = channel.objects.pageReports;
        if (!reports) {
            return;
        }
        new MutationObserver(changed).observe(document, {
            subtree: true,
            childList: true,
            characterData: true,
            attributes: true,
            attributeFilter: ["aria-busy"],
        });
        document.addEventListener("input", event => {
            const select = event.target;
            if (select instanceof HTMLSelectElement && select === document.activeElement) {
                reports.focusedValueChanged(selectedText(select));
            }
        }, { capture: true, passive: true });
        window.addEventListener("keydown", event => {
            if (event.key !== "Escape" || event.ctrlKey || event.altKey || event.shiftKey || event.metaKey ||
                event.isComposing) {
                return;
            }
            // What the page does with Escape is known once every handler ran.
            const ownDialog = document.querySelector("dialog[open]") !== null || document.fullscreenElement;
            setTimeout(() => {
                if (!event.defaultPrevented && !ownDialog) {
                    reports.escapeNotUsed();
                }
            }, 0);
        }, { capture: true, passive: true });
    });
})();
