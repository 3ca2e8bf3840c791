// Bound settings operations of the settings page. Bound calls reject with the backend's error text.
import { AppConfig, Core, type Config } from '@/bridge'

export type { Config }

/** Where the HEVC decoder package lies, relative to the executable's folder. */
export const hevcPackagePath = 'HEVC\\HEVC VideoExtension_2.1.41.0.AppxBundle'

export const loadConfig = () => AppConfig.GetConfig()

/** Resolves with the empty text on success, otherwise with the failure text. */
export const saveConfig = (config: Config) => AppConfig.SaveConfig(config)

export const clearFolder = (folder: 'temp' | 'output') => AppConfig.ClearTemp(folder)

/** Resolves with nothing (or an empty text) on success; anything else is the failure. */
export const installHevcDecoder = () => Core.InstallAppxPackage(hevcPackagePath)
